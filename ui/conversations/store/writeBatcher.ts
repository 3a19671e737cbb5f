// Coalesces streamed writes: many pieces per message become one store change
// per 50 ms at most.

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
  /** Applies every pending write now, in one change. */
  flush: () => void;
  peek: (messageId: string) => string | undefined;
  /** Drops pending writes without applying them. */
  cancel: () => void;
}

export function createWriteBatcher(
  apply: (writes: ReadonlyMap<string, PendingWrite>) => void,
  delayMs = 50,
  timers: BatcherTimers = globalTimers,
): WriteBatcher {
  let pending = new Map<string, PendingWrite>();
  let timer: unknown = null;

  const flush = () => {
    if (timer !== null) {
      timers.clear(timer);
      timer = null;
    }
    if (pending.size === 0) return;
    const writes = pending;
    pending = new Map();
    apply(writes);
  };

  return {
    update(chatKey, messageId, value) {
      pending.set(messageId, { chatKey, value });
      if (timer === null) {
        timer = timers.set(() => {
          timer = null;
          flush();
        }, delayMs);
      }
    },
    flush,
    peek: (messageId) => pending.get(messageId)?.value,
    cancel() {
      if (timer !== null) timers.clear(timer);
      timer = null;
      pending = new Map();
    },
  };
}
