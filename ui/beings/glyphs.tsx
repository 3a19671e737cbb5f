import type { ReactNode } from 'react';
import './beings.css';

const FLAME = 'M35 3C40 14 52 22 52 40A20 20 0 0 1 12 40C12 30 15 23 20 17C21 23 23.5 27 27 28C27 18 31 10 35 3Z';
const FLAME_CORE = 'M33 29C37 35 42 39 42 46A10 10 0 0 1 22 46C22 40 28 35.5 33 29Z';

export interface GlyphProps {
  size?: number;
  className?: string;
}

function classes(base: string, extra?: string): string {
  return extra ? `${base} ${extra}` : base;
}

/**
 * The live flame shown beside an agent that is working. Each part is a layer of its own that
 * moves as a whole, so the compositor animates it without the page repainting every frame.
 */
export function LiveFlameGlyph({ size = 13, className }: GlyphProps) {
  const height = Math.round((76 * size) / 64);
  const layer = (part: string, shape: ReactNode) => (
    <svg className={`flame-layer ${part}`} width={size} height={height} viewBox="0 -12 64 76" focusable="false">
      {shape}
    </svg>
  );
  return (
    <span className={classes('live-flame', className)} style={{ width: size, height }} aria-hidden="true">
      {layer('flame-glow', <path d={FLAME} />)}
      {layer('flame-outer', <path d={FLAME} />)}
      {/* The inner tongue is the same outline at about 70 %, anchored at the flame's foot. */}
      {layer('flame-inner', <path d={FLAME} transform="translate(9.6 18) scale(.7)" />)}
      {layer('flame-core', <path d={FLAME_CORE} />)}
      {layer('flame-spark', <circle cx={24} cy={8} r={2.6} />)}
      {layer('flame-spark flame-spark-late', <circle cx={42} cy={12} r={2.2} />)}
    </span>
  );
}

export const HAMMER_GLYPH_TRANSFORM = 'translate(6.5 4.5) rotate(-45 32 32)';
const HAMMER_HANDLE = 'M29.1 23H34.9L36.2 57Q36.2 60.5 32 60.5Q27.8 60.5 27.8 57Z';
const HAMMER_HEAD = 'M11 4.5H22Q24 4.5 24 6.5V8.5H39L54.6 12.3Q56.8 14 54.6 15.7L39 19.5H24V21.5Q24 23.5 22 23.5H11L8.5 21V7Z';
const HAMMER_COLLAR =
  'M28.8 18.5H35.2Q37 18.5 37 20.3V22.7Q37 24.5 35.2 24.5H28.8Q27 24.5 27 22.7V20.3Q27 18.5 28.8 18.5Z';

/** The swinging hammer: something is being made. */
export function HammerGlyph({ size = 14, className }: GlyphProps) {
  return (
    <svg
      className={classes('hammer-glyph', className)}
      width={size}
      height={size}
      viewBox="0 0 64 64"
      aria-hidden="true"
      focusable="false"
    >
      <circle className="hammer-spark" cx={9} cy={50} r={4} />
      <g className="hammer-swing">
        <g transform={HAMMER_GLYPH_TRANSFORM}>
          <path className="hammer-body" d={HAMMER_HANDLE} />
          <path className="hammer-body" d={HAMMER_HEAD} />
          <path className="hammer-collar" d={HAMMER_COLLAR} />
        </g>
      </g>
    </svg>
  );
}
