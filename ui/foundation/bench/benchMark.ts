// Benchmark marks. Outside a benchmark run every call here returns at once and records nothing.
// In the desktop window of a benchmark run the shell's bridge has `benchMark`, and the shell
// timestamps the mark when it arrives; in a browser a benchmark's init script makes
// `window.__benchMarks` an array and the marks are pushed onto it with the page's own clock.

export interface BrowserBenchMark {
  name: string;
  t: number;
  data: unknown;
}

declare global {
  interface Window {
    __benchMarks?: BrowserBenchMark[];
  }
}

function benchWindow(): Window | null {
  return typeof window === 'undefined' ? null : window;
}

/** Whether marks are being recorded. */
export function benchRunning(): boolean {
  const w = benchWindow();
  return !!w && (typeof w.__QUILLMOOR__?.benchMark === 'function' || Array.isArray(w.__benchMarks));
}

/**
 * Whether this benchmark run measures the chat itself, which needs the in-page probe: a browser
 * run, or the desktop window opened on `?bench-earlier=N`. Start and memory runs leave the probe out, so they
 * measure the page users get.
 */
export function benchProbeWanted(): boolean {
  const w = benchWindow();
  return !!w && benchRunning() && (Array.isArray(w.__benchMarks) || new URLSearchParams(w.location.search).has('bench-earlier'));
}

/** Records the mark `name` now, with optional JSON-safe `data`. */
export function benchMark(name: string, data?: unknown): void {
  const w = benchWindow();
  if (!w) return;
  const shell = w.__QUILLMOOR__;
  if (shell && typeof shell.benchMark === 'function') {
    // A mark that cannot be sent only costs the benchmark a figure; the page goes on.
    shell.benchMark(name, data).catch(() => undefined);
    return;
  }
  if (Array.isArray(w.__benchMarks)) w.__benchMarks.push({ name, t: performance.now(), data });
}

/** Records `name` once the frame being prepared has been painted. */
export function benchMarkAfterPaint(name: string, data?: unknown): void {
  if (!benchRunning()) return;
  // The frame callback runs before the paint; a task queued from it runs after.
  requestAnimationFrame(() => setTimeout(() => benchMark(name, data), 0));
}
