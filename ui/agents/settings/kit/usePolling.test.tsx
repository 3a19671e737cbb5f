import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { manualTimers } from '../../../test/pollTimers';
import { usePolling, type PageAttention } from './usePolling';

function manualAttention(active: boolean) {
  let listener = () => {};
  const attention: PageAttention = {
    active: () => active,
    watch(onChange) {
      listener = onChange;
      return () => (listener = () => {});
    },
  };
  return {
    attention,
    set(next: boolean) {
      active = next;
      act(() => listener());
    },
  };
}

describe('polling', () => {
  it('asks at once and on every period while enabled, and stops when the view goes', () => {
    const tick = vi.fn();
    const clock = manualTimers();
    const { unmount, rerender } = renderHook(({ enabled }) => usePolling(tick, 2000, { enabled, timers: clock.timers }), { initialProps: { enabled: true } });
    expect(tick).toHaveBeenCalledTimes(1);
    clock.fire();
    expect(tick).toHaveBeenCalledTimes(2);
    rerender({ enabled: false });
    expect(clock.running()).toBe(0);
    unmount();
  });

  it('with attention, runs only while the page is looked at and asks at once on coming back', () => {
    const tick = vi.fn();
    const clock = manualTimers();
    const page = manualAttention(false);
    const { unmount } = renderHook(() => usePolling(tick, 5000, { attention: page.attention, timers: clock.timers }));
    expect(tick).not.toHaveBeenCalled();
    page.set(true);
    expect(tick).toHaveBeenCalledTimes(1);
    clock.fire();
    expect(tick).toHaveBeenCalledTimes(2);
    page.set(false);
    expect(clock.running()).toBe(0);
    clock.fire();
    page.set(true);
    expect(tick).toHaveBeenCalledTimes(3);
    unmount();
    expect(clock.running()).toBe(0);
  });
});
