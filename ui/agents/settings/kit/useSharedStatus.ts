import { useState } from 'react';
import type { SaveState } from './runners';

const IDLE: SaveState = { saving: false, error: null, savedAt: null, outcome: null };

/** One save status line for several settings: it follows the one changed last. */
export function useSharedStatus<K extends string>(states: Record<K, SaveState>) {
  const [last, setLast] = useState<K | null>(null);
  const all: SaveState[] = Object.values(states);
  return {
    state: last === null ? IDLE : states[last],
    /** Any of them is being written. */
    saving: all.some((state) => state.saving),
    touch: setLast,
  };
}
