import { act, render, screen } from '@testing-library/react';
import { renderToStaticMarkup } from 'react-dom/server';
import { afterEach, describe, expect, it, vi } from 'vitest';
import Avatar, { BeingSvg } from './Avatar';
import { resolveBeing } from './data';
import { beingDrawing, BODY_TRANSFORM, EYES_CLASS, rimWidth, type SvgNode } from './drawing';

const agent = (emoji: string, slug = 'scout-1', configLoaded = true) => ({ emoji, slug, configLoaded });

function tags(nodes: SvgNode[]): string[] {
  return nodes.flatMap((node) => [node.tag, ...tags(node.children ?? [])]);
}

describe('beingDrawing', () => {
  it('is a pure function of emoji and size', () => {
    const draw = (emoji: string, size: number) =>
      JSON.stringify(beingDrawing(resolveBeing(emoji, 'x'), size, size < 20 ? 'mini' : 'full'));
    expect(draw('🌱', 48)).toBe(draw('🌱\uFE0F', 48));
    expect(draw('🌱', 48)).not.toBe(draw('🌱', 12));
    expect(draw('🏠', 48)).not.toBe(draw('🦷', 48));
  });

  it('draws the trait layers around the shrunk body in the full form, and no trait in the mini form', () => {
    const roof = resolveBeing('🏠', 'home');
    const [back, body, front] = beingDrawing(roof, 64, 'full');
    expect(back).toMatchObject({ tag: 'rect', attrs: { x: 43, y: 6.5, width: 6, height: 11 } });
    expect(body).toMatchObject({ tag: 'g', attrs: { transform: BODY_TRANSFORM } });
    expect(front.tag).toBe('path');
    const mini = beingDrawing(roof, 16, 'mini');
    expect(JSON.stringify(mini)).not.toContain(BODY_TRANSFORM);
    expect(mini.map((n) => n.tag)).toEqual(['circle', 'path', 'g']);
    expect(mini.at(-1)?.attrs.class).toBe(EYES_CLASS);
  });

  it('leaves the smile off an ops being at small sizes but keeps its eye', () => {
    const ops = resolveBeing('⚡', 'ops');
    const full = JSON.stringify(beingDrawing(ops, 64, 'full'));
    const mini = JSON.stringify(beingDrawing(ops, 16, 'mini'));
    expect(full).toContain('M26.5 45.2');
    expect(mini).not.toContain('M26.5 45.2');
    expect(tags(beingDrawing(ops, 16, 'mini'))).toEqual(['circle', 'g', 'circle', 'circle', 'circle']);
  });

  it.each([
    // The coord rim keeps at least about 1.25 screen pixels however small the being is drawn.
    [96, 'full', 1.6],
    [40, 'full', 2.5],
    [16, 'mini', 5],
  ] as const)('gives a coord rim of %s px (%s) a width of %s', (size, variant, width) => {
    expect(rimWidth('coord', size, variant)).toBeCloseTo(width, 5);
    const body = beingDrawing(resolveBeing('🔥', 'c'), size, variant);
    const circle = JSON.stringify(body);
    expect(circle).toContain(`"r":${Math.round((30 - width / 2) * 1000) / 1000}`);
  });

  it('draws no rim for rimless classes', () => {
    expect(rimWidth('ops', 16, 'mini')).toBe(0);
  });
});

describe('BeingSvg', () => {
  it('keeps the scout with its mortarboard as drawn', () => {
    expect(renderToStaticMarkup(<BeingSvg being={resolveBeing('📚', 'reader')} size={48} />)).toMatchInlineSnapshot(
      `"<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 64 64" overflow="visible" aria-hidden="true" focusable="false" class="being-svg"><g transform="translate(32 38) scale(.8) translate(-32 -32)"><circle cx="32" cy="32" r="30" fill="#5b8cff"></circle><g class="being-eyes"><path d="M32 12Q36.2 26.8 51 31Q36.2 35.2 32 50Q27.8 35.2 13 31Q27.8 26.8 32 12Z" fill="#fff6e4"></path><circle cx="32" cy="31" r="5.2" fill="#1f1a20"></circle><circle cx="34" cy="29.3" r="1.6" fill="#fff6e4"></circle></g></g><path d="M18 14V20.5Q32 26 46 20.5V14Z" fill="#1f1a20" stroke="#ffd491" stroke-width="1.4" stroke-linejoin="round"></path><path d="M5 11L32 2L59 11L32 20Z" fill="#1f1a20" stroke="#ffd491" stroke-width="1.4" stroke-linejoin="round"></path><path d="M32 11L53 13V25" fill="none" stroke="#fda763" stroke-width="1.6" stroke-linecap="round"></path><rect x="51.2" y="24" width="3.6" height="5.5" rx="1.2" fill="#fda763"></rect></svg>"`,
    );
  });
});

describe('Avatar', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  function stubReducedMotion(initial: boolean) {
    const listeners = new Set<() => void>();
    const query = {
      matches: initial,
      addEventListener: (_: string, listener: () => void) => listeners.add(listener),
      removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
    };
    vi.stubGlobal('matchMedia', () => query);
    return (next: boolean) => {
      query.matches = next;
      listeners.forEach((listener) => listener());
    };
  }

  it.each([
    // [emoji, size, configLoaded, being, variant, blink]
    ['📈', 16, true, 'scout:bars', 'mini', 'false'],
    ['📈', 24, true, 'scout:bars', 'full', 'false'],
    ['📈', 40, true, 'scout:bars', 'full', 'true'],
    ['📈', 64, false, 'placeholder', 'full', 'false'],
  ] as const)('shows %s at %i px (loaded %s) as %s, %s, blink %s', (emoji, size, loaded, being, variant, blink) => {
    const { container } = render(<Avatar agent={agent(emoji, 'chart', loaded)} size={size} />);
    const avatar = container.firstElementChild as HTMLElement;
    expect(avatar.dataset).toMatchObject({ being, variant, blink });
  });

  it('stops blinking when reduced motion is requested, live', () => {
    const setReduced = stubReducedMotion(false);
    const { container } = render(<Avatar agent={agent('🤖', 'robo')} size={48} />);
    const avatar = container.firstElementChild as HTMLElement;
    expect(avatar.dataset.blink).toBe('true');
    expect(avatar.querySelector('svg')?.getAttribute('class')).toContain('being-blink');
    act(() => setReduced(true));
    expect(avatar.dataset.blink).toBe('false');
  });

  it('staggers the blink by the slug and lifts the body to the centre when asked', () => {
    const { container } = render(<Avatar agent={agent('🤖', 'a')} size={64} centerOnBody />);
    const avatar = container.firstElementChild as HTMLElement;
    // stableHash("a") = 177670, and 177670 mod 5000 = 2670: the blink starts 2.67 s into its cycle.
    expect(avatar.querySelector('svg')?.style.animationDelay).toBe('-2.67s');
    expect(avatar.style.transform).toBe('translateY(-6px)');
  });

  it('is a named image with a label and hidden from screen readers without one', () => {
    render(<Avatar agent={agent('🤖', 'robo')} size={32} label="Robo" />);
    expect(screen.getByRole('img', { name: 'Robo' })).toBeInTheDocument();
    const { container } = render(<Avatar agent={null} size={32} />);
    expect(container.firstElementChild).toHaveAttribute('aria-hidden', 'true');
    expect(container.firstElementChild).toHaveAttribute('data-being', 'placeholder');
  });
});
