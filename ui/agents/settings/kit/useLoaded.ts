import { useCallback, useEffect, useRef, useState } from 'react';

export interface Loaded<T> {
  /** The answer once it arrived. */
  value: T | undefined;
  /** The failure of the last load, if it failed. */
  error: unknown;
  /** Loads again; the answer replaces the value when it is still the latest. */
  reload: () => Promise<void>;
}

/**
 * Runs `load` when the view appears and whenever `key` changes. Only the latest load's answer is
 * kept, and none after the view is gone.
 */
export function useLoaded<T>(load: () => Promise<T>, key: string): Loaded<T> {
  const [state, setState] = useState<{ key: string; value?: T; error?: unknown }>({ key: '' });
  const latest = useRef(0);
  const loadRef = useRef(load);
  loadRef.current = load;

  const reload = useCallback(async () => {
    const ticket = ++latest.current;
    try {
      const value = await loadRef.current();
      if (ticket === latest.current) setState({ key, value });
    } catch (error) {
      if (ticket === latest.current) setState({ key, error: error ?? new Error('failed') });
    }
  }, [key]);

  useEffect(() => {
    void reload();
    return () => {
      latest.current += 1;
    };
  }, [reload]);

  const mine = state.key === key;
  return { value: mine ? state.value : undefined, error: mine ? state.error : undefined, reload };
}
