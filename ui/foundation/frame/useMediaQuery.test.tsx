import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { mediaQueryList, useMediaQuery } from './useMediaQuery';

function stubMatchMedia() {
  const listeners = new Set<() => void>();
  const made: string[] = [];
  const state = { matches: false };
  vi.stubGlobal('matchMedia', (query: string) => {
    made.push(query);
    return {
      media: query,
      get matches() {
        return state.matches;
      },
      addEventListener: (_: string, listener: () => void) => listeners.add(listener),
      removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
    };
  });
  const change = (matches: boolean) => {
    state.matches = matches;
    listeners.forEach((listener) => listener());
  };
  return { made, change };
}

describe('useMediaQuery', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('asks the window for each query once, however often it is read, and follows a change', () => {
    const { made, change } = stubMatchMedia();
    const { result, rerender } = renderHook(() => useMediaQuery('(min-width: 900px)'));
    for (let i = 0; i < 5; i += 1) rerender();
    expect(result.current).toBe(false);
    act(() => change(true));
    expect(result.current).toBe(true);
    expect(made).toEqual(['(min-width: 900px)']);
  });

  it('takes a new list from a matchMedia put in later', () => {
    const first = stubMatchMedia();
    const before = mediaQueryList('(prefers-reduced-motion: reduce)');
    const second = stubMatchMedia();
    const after = mediaQueryList('(prefers-reduced-motion: reduce)');
    expect(after).not.toBe(before);
    expect([first.made.length, second.made.length]).toEqual([1, 1]);
  });
});
