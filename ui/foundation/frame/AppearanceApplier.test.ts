import { describe, expect, it, vi } from 'vitest';
import { followAppearance, type AppearanceSource } from './AppearanceApplier';
import type { Appearance } from './appearance';

function fakeStore(appearance: unknown) {
  let loaded = false;
  const loadedListeners = new Set<() => void>();
  const listeners = new Set<() => void>();
  const source: AppearanceSource = {
    hasLoaded: () => loaded,
    onLoaded: (run) => (loadedListeners.add(run), () => loadedListeners.delete(run)),
    appearance: () => appearance,
    subscribe: (run) => (listeners.add(run), () => listeners.delete(run)),
  };
  return {
    source,
    finishLoading: () => ((loaded = true), loadedListeners.forEach((run) => run())),
    set: (next: unknown) => ((appearance = next), listeners.forEach((run) => run())),
  };
}

describe('appearance applier', () => {
  it('waits for the store to load, then applies each new choice and stops the previous listener', () => {
    const store = fakeStore('day');
    const stops: Array<ReturnType<typeof vi.fn>> = [];
    const apply = vi.fn((_choice: Appearance) => {
      const stop = vi.fn();
      stops.push(stop);
      return stop;
    });
    const stopFollowing = followAppearance(store.source, apply);
    expect(apply).not.toHaveBeenCalled();

    store.finishLoading();
    store.set('day');
    store.set('system');
    store.set('not-a-choice');
    expect(apply.mock.calls.map((call) => call[0])).toEqual(['day', 'system']);
    expect(stops[0]).toHaveBeenCalledOnce();
    expect(stops[1]).not.toHaveBeenCalled();

    stopFollowing();
    expect(stops[1]).toHaveBeenCalledOnce();
    store.set('vulcan');
    expect(apply).toHaveBeenCalledTimes(2);
  });
});
