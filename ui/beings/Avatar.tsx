import { createElement, type CSSProperties, type ReactNode } from 'react';
import { beingKey, resolveBeing, stableHash, type Being } from './data';
import { beingDrawing, type BeingVariant, type SvgNode } from './drawing';
import { usePrefersReducedMotion } from './reducedMotion';
import './beings.css';

/** What the avatar needs of an agent record; the store's agent records satisfy it. */
export interface AvatarAgent {
  slug: string;
  emoji: string;
  configLoaded: boolean;
}

/** Below this size a being is drawn in its mini form: no traits, a simpler face. */
export const MINI_BELOW_PX = 20;
/** Beings smaller than this never blink; the movement would read as flicker. */
export const BLINK_FROM_PX = 40;

function reactProp(name: string): string {
  if (name === 'class') return 'className';
  return name.replace(/-([a-z])/g, (_, letter: string) => letter.toUpperCase());
}

function renderNode(node: SvgNode, key: number): ReactNode {
  const props: Record<string, string | number> = { key };
  for (const [name, value] of Object.entries(node.attrs)) props[reactProp(name)] = value;
  return createElement(node.tag, props, node.children?.map(renderNode));
}

export interface BeingSvgProps {
  being: Being | 'placeholder';
  size: number;
  variant?: BeingVariant;
  blink?: boolean;
  /** Animation delay of the blink, in seconds; negative values start mid-cycle. */
  blinkOffset?: number;
  className?: string;
}

export function BeingSvg({ being, size, variant = 'full', blink = false, blinkOffset = 0, className }: BeingSvgProps) {
  const style = blink
    ? ({ animationDelay: `${blinkOffset}s`, '--being-blink-delay': `${blinkOffset}s` } as CSSProperties)
    : undefined;
  const classes = ['being-svg', blink ? 'being-blink' : '', className ?? ''].filter(Boolean).join(' ');
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox="0 0 64 64"
      overflow="visible"
      aria-hidden="true"
      focusable="false"
      className={classes}
      style={style}
    >
      {beingDrawing(being, size, variant).map(renderNode)}
    </svg>
  );
}

export interface AvatarProps {
  agent: AvatarAgent | null | undefined;
  size: number;
  label?: string;
  className?: string;
  /** Centres the body rather than the whole drawing, whose traits stand above it. */
  centerOnBody?: boolean;
}

/** Every agent is shown through this: the agent's being, or a plain disc while its config loads. */
export default function Avatar({ agent, size, label, className, centerOnBody = false }: AvatarProps) {
  const reducedMotion = usePrefersReducedMotion();
  const being: Being | 'placeholder' =
    agent && agent.configLoaded ? resolveBeing(agent.emoji, agent.slug) : 'placeholder';
  const variant: BeingVariant = size < MINI_BELOW_PX ? 'mini' : 'full';
  const blink = being !== 'placeholder' && size >= BLINK_FROM_PX && !reducedMotion;
  const blinkOffset = -(stableHash(agent?.slug ?? '') % 5000) / 1000;
  const shift = centerOnBody && variant === 'full' ? (size * 6) / 64 : 0;
  const labelled = label !== undefined && label !== '';
  return (
    <span
      className={['being-avatar', className ?? ''].filter(Boolean).join(' ')}
      style={{ width: size, height: size, transform: shift ? `translateY(-${shift}px)` : undefined }}
      role={labelled ? 'img' : undefined}
      aria-label={labelled ? label : undefined}
      aria-hidden={labelled ? undefined : true}
      data-being={beingKey(being)}
      data-variant={variant}
      data-blink={blink ? 'true' : 'false'}
    >
      <BeingSvg being={being} size={size} variant={variant} blink={blink} blinkOffset={blinkOffset} />
    </span>
  );
}
