// Whether this page runs for a benchmark: a browser run creates `window.__benchMarks` before the
// page's scripts, the desktop window's bridge offers `benchMark` only when marks are recorded.

interface BenchWindow {
  __benchMarks?: unknown;
  __QUILLMOOR__?: { benchMark?: unknown };
}

export function isBenchRun(): boolean {
  if (typeof window === 'undefined') return false;
  const w = window as BenchWindow;
  return Array.isArray(w.__benchMarks) || typeof w.__QUILLMOOR__?.benchMark === 'function';
}
