// The turn watchdog: a turn that has sent nothing for 60 seconds is checked, and closed with a
// warning unless something excuses the silence.

export const WATCHDOG_MS = 60_000;
/** How long a running tool may keep a silent turn open. */
export const TOOL_EXCUSE_MS = 10 * 60_000;
/** How long an answered turn may go on in the background before the silence counts. */
export const ANSWERED_EXCUSE_MS = 5 * 60_000;

export interface WatchdogInputs {
  now: number;
  thinking: boolean;
  reconnecting: boolean;
  hasPendingPermissions: boolean;
  hasRunningTool: boolean;
  /** When a firing first found a running tool, since the last frame; null when none did. */
  toolSince: number | null;
  /** When the turn was answered, if it was. */
  answeredAt: number | null;
}

export type WatchdogVerdict =
  | { action: 'forget' }
  | { action: 'postpone'; toolSince?: number }
  | { action: 'warn'; forgetMarker: boolean };

/** What a firing watchdog does. */
export function watchdogVerdict(input: WatchdogInputs): WatchdogVerdict {
  if (!input.thinking) return { action: 'forget' };
  if (input.reconnecting || input.hasPendingPermissions) return { action: 'postpone' };
  if (input.hasRunningTool) {
    const since = input.toolSince ?? input.now;
    if (input.now - since < TOOL_EXCUSE_MS) return { action: 'postpone', toolSince: since };
  }
  if (input.answeredAt !== null) {
    if (input.now - input.answeredAt < ANSWERED_EXCUSE_MS) return { action: 'postpone' };
    return { action: 'warn', forgetMarker: true };
  }
  return { action: 'warn', forgetMarker: false };
}

export interface WatchdogTimers {
  now: () => number;
  setTimer: (run: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
}

interface Entry {
  deadline: number;
  timer: unknown | null;
  toolSince: number | null;
}

/** The deadlines and timers of every chat's watchdog; what a firing means is up to `onFire`. */
export class TurnWatchdogs {
  private readonly entries = new Map<string, Entry>();

  constructor(
    private readonly timers: WatchdogTimers,
    private readonly onFire: (chatKey: string) => void,
  ) {}

  has(chatKey: string): boolean {
    return this.entries.has(chatKey);
  }

  toolSince(chatKey: string): number | null {
    return this.entries.get(chatKey)?.toolSince ?? null;
  }

  setToolSince(chatKey: string, since: number): void {
    const entry = this.entries.get(chatKey);
    if (entry) entry.toolSince = since;
  }

  start(chatKey: string): void {
    const entry = this.entries.get(chatKey) ?? { deadline: 0, timer: null, toolSince: null };
    this.entries.set(chatKey, entry);
    entry.deadline = this.timers.now() + WATCHDOG_MS;
    this.arm(chatKey, entry);
  }

  stop(chatKey: string): void {
    const entry = this.entries.get(chatKey);
    if (!entry) return;
    this.disarm(entry);
    this.entries.delete(chatKey);
  }

  /** A frame arrived: a fresh deadline, and the running-tool excuse starts over. */
  touch(chatKey: string, extraMs: number): void {
    const entry = this.entries.get(chatKey);
    if (!entry) return;
    entry.toolSince = null;
    entry.deadline = this.timers.now() + WATCHDOG_MS + extraMs;
    if (entry.timer !== null) this.arm(chatKey, entry);
  }

  /** A fresh deadline, armed. */
  postpone(chatKey: string): void {
    const entry = this.entries.get(chatKey);
    if (!entry) return;
    entry.deadline = this.timers.now() + WATCHDOG_MS;
    this.arm(chatKey, entry);
  }

  /** While the socket is down the deadline is kept but nothing fires. */
  pause(chatKey: string): void {
    const entry = this.entries.get(chatKey);
    if (entry) this.disarm(entry);
  }

  /** Arms the kept deadline again; one that has passed fires at once. */
  resume(chatKey: string): void {
    const entry = this.entries.get(chatKey);
    if (entry) this.arm(chatKey, entry);
  }

  clearAll(): void {
    for (const entry of this.entries.values()) this.disarm(entry);
    this.entries.clear();
  }

  private arm(chatKey: string, entry: Entry): void {
    this.disarm(entry);
    const wait = Math.max(0, entry.deadline - this.timers.now());
    entry.timer = this.timers.setTimer(() => {
      entry.timer = null;
      if (this.entries.get(chatKey) === entry) this.onFire(chatKey);
    }, wait);
  }

  private disarm(entry: Entry): void {
    if (entry.timer !== null) this.timers.clearTimer(entry.timer);
    entry.timer = null;
  }
}
