import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startOverlayPolling } from './overlayPoll';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function poller(answers: Array<boolean | Error>) {
  const pollTimes: number[] = [];
  const start = Date.now();
  const deps = {
    isReady: vi.fn(async () => {
      pollTimes.push((Date.now() - start) / 1000);
      const answer = answers.shift() ?? false;
      if (answer instanceof Error) throw answer;
      return answer;
    }),
    reload: vi.fn(),
    setTimer: (run: () => void, ms: number) => setTimeout(run, ms),
    clearTimer: (handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  };
  return { deps, pollTimes, stop: startOverlayPolling(deps) };
}

describe('gateway overlay polling', () => {
  it('polls 1, 3, 7, 15 and 30 seconds after showing, then every 15 seconds', async () => {
    const { pollTimes, deps, stop } = poller([]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(pollTimes).toEqual([1, 3, 7, 15, 30, 45, 60]);
    expect(deps.reload).not.toHaveBeenCalled();
    stop();
  });

  it('ignores failures and reloads on the first ready answer', async () => {
    const { pollTimes, deps } = poller([new Error('offline'), false, true]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(pollTimes).toEqual([1, 3, 7]);
    expect(deps.reload).toHaveBeenCalledOnce();
  });

  it('stops when the overlay goes away', async () => {
    const { pollTimes, stop } = poller([]);
    await vi.advanceTimersByTimeAsync(3_500);
    stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(pollTimes).toEqual([1, 3]);
  });
});
