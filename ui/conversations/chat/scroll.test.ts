import { describe, expect, it, vi } from 'vitest';
import { createThrottle, followsAfterScroll, glidesToEnd, isNearEnd } from './scroll';

describe('following the end', () => {
  it('is near the end within 150 pixels', () => {
    expect(isNearEnd({ scrollHeight: 1000, clientHeight: 400, scrollTop: 450 })).toBe(true);
    expect(isNearEnd({ scrollHeight: 1000, clientHeight: 400, scrollTop: 449 })).toBe(false);
  });

  it.each([
    ['a screen from the end', 600, true],
    ['just past a screen', 599, false],
    ['at the top of a long history', 0, false],
  ])('glides to the end from %s', (_, scrollTop, glides) => {
    expect(glidesToEnd({ scrollHeight: 1400, clientHeight: 400, scrollTop })).toBe(glides);
  });

  it.each([
    [false, { top: 900, previousTop: 100, nearEnd: true }, true],
    [true, { top: 100, previousTop: 300, nearEnd: false }, false],
    [true, { top: 300, previousTop: 100, nearEnd: false }, true],
    [false, { top: 300, previousTop: 100, nearEnd: false }, false],
  ])('following %s, scroll %j → %s', (following, scroll, next) => {
    expect(followsAfterScroll(following, scroll)).toBe(next);
  });

  it('scrolls at most once per 100 ms and delivers a later request at the window’s end', () => {
    vi.useFakeTimers();
    const run = vi.fn();
    const throttle = createThrottle(run, 100, {
      now: () => Date.now(),
      set: (callback, ms) => setTimeout(callback, ms),
      clear: (handle) => clearTimeout(handle as number),
    });
    throttle.request();
    throttle.request();
    throttle.request();
    expect(run).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(99);
    expect(run).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(2);
    vi.useRealTimers();
  });
});
