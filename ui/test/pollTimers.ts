import type { PollTimers } from '../agents/settings/kit/usePolling';

/** Poll timers moved by hand: `fire` runs every running poll once. */
export function manualTimers() {
  const runs = new Set<() => void>();
  const timers: PollTimers = {
    every(run) {
      runs.add(run);
      return () => runs.delete(run);
    },
  };
  return { timers, fire: () => [...runs].forEach((run) => run()), running: () => runs.size };
}
