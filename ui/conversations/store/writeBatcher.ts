// Coalesces streamed writes: many pieces per message become one store change
// per 50 ms at most.

import { createStreamedText, type StreamedText } from '../timeline/text';

export interface BatcherTimers {
  set: (callback: () => void, ms: number) => unknown;
  clear: (handle: unknown) => void;
}

// Looked up at call time so tests that swap the global timers are honoured.
export const globalTimers: BatcherTimers = {
  set: (callback, ms) => setTimeout(callback, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface PendingWrite {
  chatKey: string;
  value: string;
}

export interface WriteBatcher {
  /** Replaces the pending value of the message and starts the timer when none runs. */
  update: (chatKey: string, messageId: string, value: string) => void;
  /**
   * Joins a streamed piece onto the message's pending value, else onto its stored value (read
   * through `stored` only then), and starts the timer when none runs.
   */
  append: (chatKey: string, messageId: string, piece: string, stored: () => string | undefined) => void;
  /** Applies every pending write now, in one change. */
  flush: () => void;
  peek: (messageId: string) => string | undefined;
  /** Drops pending writes without applying them. */
  cancel: () => void;
}

/** A pending write: a whole value, or a text still growing by pieces. */
type Pending = { chatKey: string; value: string; text?: undefined } | { chatKey: string; text: StreamedText };

interface Carried {
  text: StreamedText;
  value: string;
}

export function createWriteBatcher(
  apply: (writes: ReadonlyMap<string, PendingWrite>) => void,
  delayMs = 50,
  timers: BatcherTimers = globalTimers,
): WriteBatcher {
  let pending = new Map<string, Pending>();
  // Growing texts written by the last flush. A reply streams on across many flushes; as long as the
  // stored value is still the one written, its next piece goes on the same text instead of a
  // fresh one that would read the whole value again.
  let carried = new Map<string, Carried>();
  let timer: unknown = null;

  const valueOf = (entry: Pending) => (entry.text ? entry.text.text() : entry.value);

  const flush = () => {
    if (timer !== null) {
      timers.clear(timer);
      timer = null;
    }
    if (pending.size === 0) return;
    const taken = pending;
    pending = new Map();
    const writes = new Map<string, PendingWrite>();
    const nextCarried = new Map<string, Carried>();
    for (const [messageId, entry] of taken) {
      const value = valueOf(entry);
      writes.set(messageId, { chatKey: entry.chatKey, value });
      if (entry.text) nextCarried.set(messageId, { text: entry.text, value });
    }
    carried = nextCarried;
    apply(writes);
  };

  const arm = () => {
    if (timer === null) {
      timer = timers.set(() => {
        timer = null;
        flush();
      }, delayMs);
    }
  };

  return {
    update(chatKey, messageId, value) {
      pending.set(messageId, { chatKey, value });
      arm();
    },
    append(chatKey, messageId, piece, stored) {
      const entry = pending.get(messageId);
      let text: StreamedText;
      if (entry?.text) {
        text = entry.text;
      } else if (entry) {
        text = createStreamedText(entry.value);
      } else {
        const current = stored() ?? '';
        const kept = carried.get(messageId);
        text = kept && kept.value === current ? kept.text : createStreamedText(current);
      }
      text.append(piece);
      pending.set(messageId, { chatKey, text });
      arm();
    },
    flush,
    peek: (messageId) => {
      const entry = pending.get(messageId);
      return entry ? valueOf(entry) : undefined;
    },
    cancel() {
      if (timer !== null) timers.clear(timer);
      timer = null;
      pending = new Map();
      carried = new Map();
    },
  };
}
