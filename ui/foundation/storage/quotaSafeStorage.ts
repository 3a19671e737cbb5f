// A storage adapter for persisted stores that never lets a full (or refusing)
// local storage break the interface: it trims, falls back to smaller copies,
// and at worst keeps the previous entry.

import type { PersistStorage, StorageValue } from 'zustand/middleware';

/** Shrinks a state that is too long: `budget` characters are allowed, `used` are taken now. */
export interface FitRule<S> {
  maxChars: number;
  fit: (state: S, budget: number, used: number) => S;
}

export type StorageGetter = () => Pick<Storage, 'getItem' | 'setItem' | 'removeItem'> | null | undefined;

export interface QuotaSafeStorage<S> extends PersistStorage<S> {
  getItem: (name: string) => StorageValue<S> | null;
  setItem: (name: string, value: StorageValue<S>) => void;
  removeItem: (name: string) => void;
}

function storageOf(getStorage: StorageGetter) {
  const storage = getStorage();
  if (!storage) throw new Error('Local storage is not available.');
  return storage;
}

export function createQuotaSafeStorage<S>(
  getStorage: StorageGetter,
  fallbacks: ReadonlyArray<(state: S) => S> = [],
  fitRule?: FitRule<S>,
): QuotaSafeStorage<S> {
  let warnedSmaller = false;
  let warnedFailed = false;

  const serialiseStep0 = (value: StorageValue<S>): string => {
    const text = JSON.stringify(value);
    if (!fitRule || text.length <= fitRule.maxChars) return text;
    // What the entry costs around the state: its text with a null state, minus "null" itself.
    const overhead = JSON.stringify({ ...value, state: null }).length - 4;
    const budget = fitRule.maxChars - overhead;
    const used = text.length - overhead;
    return JSON.stringify({ ...value, state: fitRule.fit(value.state, budget, used) });
  };

  return {
    getItem(name) {
      let text: string | null;
      try {
        text = storageOf(getStorage).getItem(name);
      } catch (error) {
        console.warn(`[persist] could not read "${name}"; starting fresh.`, error);
        return null;
      }
      if (text === null) return null;
      try {
        return JSON.parse(text) as StorageValue<S>;
      } catch (error) {
        console.warn(`[persist] "${name}" is not readable; starting fresh.`, error);
        return null;
      }
    },

    setItem(name, value) {
      let lastError: unknown;
      for (let step = 0; step <= fallbacks.length; step += 1) {
        try {
          const text =
            step === 0
              ? serialiseStep0(value)
              : JSON.stringify({ ...value, state: fallbacks[step - 1](value.state) });
          storageOf(getStorage).setItem(name, text);
        } catch (error) {
          lastError = error;
          continue;
        }
        if (step === 0) {
          warnedSmaller = false;
          warnedFailed = false;
        } else if (!warnedSmaller) {
          warnedSmaller = true;
          console.warn(
            `[persist] "${name}" did not fit in storage; saved a smaller copy (step ${step} of ${fallbacks.length}).`,
          );
        }
        return;
      }
      if (!warnedFailed) {
        warnedFailed = true;
        console.warn(`[persist] could not save "${name}"; keeping the previous copy.`, lastError);
      }
    },

    removeItem(name) {
      try {
        storageOf(getStorage).removeItem(name);
      } catch (error) {
        console.warn(`[persist] could not remove "${name}".`, error);
      }
    },
  };
}
