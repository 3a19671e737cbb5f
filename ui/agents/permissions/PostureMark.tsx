import { activePostureMode } from './postures';

/** How much of the ring is filled for each posture, drawn in the current text colour. */
const FILL: Record<string, number> = { plan: 0, default: 0.5, acceptEdits: 0.75, bypassPermissions: 1 };

/** A 10-pixel ring filled from the left: empty for Plan up to a solid disc for the full modes. */
export function PostureMark({ mode, className }: { mode: string; className?: string }) {
  const fill = FILL[activePostureMode(mode)];
  const r = 4;
  let wedge = null;
  if (fill >= 1) wedge = <circle cx="5" cy="5" r={r} fill="currentColor" />;
  else if (fill > 0) {
    // From the top, counter-clockwise: half fills the left side, three quarters leave the top right.
    const sweep = fill * 2 * Math.PI;
    const x2 = 5 - r * Math.sin(sweep);
    const y2 = 5 - r * Math.cos(sweep);
    const large = fill > 0.5 ? 1 : 0;
    wedge = <path d={`M5 5 L5 ${5 - r} A${r} ${r} 0 ${large} 0 ${x2} ${y2} Z`} fill="currentColor" />;
  }
  return (
    <svg className={['posture-mark', className ?? ''].filter(Boolean).join(' ')} viewBox="0 0 10 10" width="10" height="10" aria-hidden="true">
      <circle cx="5" cy="5" r={r} fill="none" stroke="currentColor" strokeWidth="1.2" />
      {wedge}
    </svg>
  );
}
