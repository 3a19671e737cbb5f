// A WebSocket stand-in for socket tests: the test plays the server's side.

type Handler = (event: unknown) => void;

export class FakeWebSocket {
  static made: FakeWebSocket[] = [];
  readonly url: string;
  readyState = 0;
  sent: string[] = [];
  closedByClient = false;
  private handlers: Record<string, Handler[]> = {};

  constructor(url: string) {
    this.url = url;
    FakeWebSocket.made.push(this);
  }
  static latest(): FakeWebSocket {
    return FakeWebSocket.made[FakeWebSocket.made.length - 1]!;
  }
  addEventListener(type: string, handler: Handler): void {
    (this.handlers[type] ??= []).push(handler);
  }
  removeEventListener(type: string, handler: Handler): void {
    this.handlers[type] = (this.handlers[type] ?? []).filter((h) => h !== handler);
  }
  listenerCount(): number {
    return Object.values(this.handlers).reduce((n, list) => n + list.length, 0);
  }
  send(data: string): void {
    this.sent.push(data);
  }
  close(): void {
    this.closedByClient = true;
  }
  private emit(type: string, event: unknown): void {
    for (const handler of [...(this.handlers[type] ?? [])]) handler(event);
  }
  serverOpen(): void {
    this.readyState = 1;
    this.emit('open', {});
  }
  serverMessage(data: string): void {
    this.emit('message', { data });
  }
  serverClose(code: number, reason = ''): void {
    this.readyState = 3;
    this.emit('close', { code, reason });
  }
}

/** Lets pending promise chains (token reads, HTTP checks) run. */
export const settle = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

export interface FakeTimer {
  run: () => void;
  ms: number;
  cleared: boolean;
}

/** Timers a test fires by hand: `setTimeout` and `clearTimeout` to inject, the ones still pending, and `fire`. */
export function fakeTimers() {
  const made: FakeTimer[] = [];
  const pending = () => made.filter((t) => !t.cleared);
  return {
    made,
    pending,
    setTimeout: (run: () => void, ms: number): unknown => {
      const timer = { run, ms, cleared: false };
      made.push(timer);
      return timer;
    },
    clearTimeout: (handle: unknown): void => {
      (handle as FakeTimer).cleared = true;
    },
    /** Runs the newest pending timer and lets what it starts settle. */
    async fire(): Promise<void> {
      const timer = pending().pop()!;
      timer.cleared = true;
      timer.run();
      await settle();
    },
  };
}
