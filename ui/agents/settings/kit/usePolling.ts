// Repeating a request while a view is shown. The clock and the page's attention are injected, so
// tests drive them by hand.

import { useEffect, useRef } from 'react';

export interface PollTimers {
  /** Calls `run` every `ms` milliseconds until the returned function is called. */
  every(run: () => void, ms: number): () => void;
}

/** Whether the user is looking at the page: shown and focused. */
export interface PageAttention {
  active(): boolean;
  /** Calls `onChange` whenever that may have changed; returns the function that stops watching. */
  watch(onChange: () => void): () => void;
}

export const windowTimers: PollTimers = {
  every(run, ms) {
    const handle = window.setInterval(run, ms);
    return () => window.clearInterval(handle);
  },
};

export const pageAttention: PageAttention = {
  active: () => document.visibilityState === 'visible' && document.hasFocus(),
  watch(onChange) {
    document.addEventListener('visibilitychange', onChange);
    window.addEventListener('focus', onChange);
    window.addEventListener('blur', onChange);
    return () => {
      document.removeEventListener('visibilitychange', onChange);
      window.removeEventListener('focus', onChange);
      window.removeEventListener('blur', onChange);
    };
  },
};

export interface PollOptions {
  /** Off: nothing is called. */
  enabled?: boolean;
  /** When given, the poll runs only while the page has the user's attention, and calls at once when it comes back. */
  attention?: PageAttention | null;
  timers?: PollTimers;
}

/** Calls `tick` at once and every `periodMs` while enabled (and, with `attention`, while attended). */
export function usePolling(tick: () => void, periodMs: number, { enabled = true, attention = null, timers = windowTimers }: PollOptions = {}) {
  const tickRef = useRef(tick);
  tickRef.current = tick;

  useEffect(() => {
    if (!enabled) return undefined;
    let stop: (() => void) | null = null;
    const begin = () => {
      if (stop) return;
      stop = timers.every(() => tickRef.current(), periodMs);
      tickRef.current();
    };
    const end = () => {
      stop?.();
      stop = null;
    };
    if (!attention) {
      begin();
      return end;
    }
    const follow = () => (attention.active() ? begin() : end());
    follow();
    const unwatch = attention.watch(follow);
    return () => {
      unwatch();
      end();
    };
  }, [enabled, periodMs, attention, timers]);
}
