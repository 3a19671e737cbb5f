// A WebSocket whose connection lives in a worker (socketWorker.ts): the page sees the same
// events in the same order, but its main thread takes a streamed reply's messages a few at a
// time instead of paying for each one as it arrives.

export type ToSocketWorker = { kind: 'open'; url: string } | { kind: 'send'; data: string } | { kind: 'close' };

export type FromSocketWorker =
  | { kind: 'open' }
  | { kind: 'messages'; data: string[] }
  | { kind: 'error' }
  | { kind: 'close'; code: number; reason: string; wasClean: boolean };

type Listener = (event: Event) => void;

/** Set once a worker could not be used: the engine's later sockets skip the attempt. */
let workersFail = false;

/** The part of the WebSocket interface the agent socket uses. */
export class WorkerSocket {
  readyState: number = WebSocket.CONNECTING;
  private readonly worker: Worker;
  private readonly listeners = new Map<string, Set<Listener>>();

  private direct: WebSocket | null = null;

  constructor(
    private readonly url: string,
    worker: Worker,
    private readonly openDirect: (url: string) => WebSocket = (address) => new globalThis.WebSocket(address),
  ) {
    this.worker = worker;
    worker.onmessage = (event: MessageEvent<FromSocketWorker>) => this.receive(event.data);
    worker.onerror = () => this.workerFailed();
    this.post({ kind: 'open', url });
  }

  /**
   * A worker the engine cannot load (or that fails before the socket opened) gives way to a
   * socket on the page itself, and later sockets go there directly; one that fails later leaves
   * the socket closed, as a dropped connection would.
   */
  private workerFailed(): void {
    this.worker.terminate();
    if (this.readyState !== WebSocket.CONNECTING || this.direct) {
      this.receive({ kind: 'close', code: 1006, reason: '', wasClean: false });
      return;
    }
    workersFail = true;
    const ws = this.openDirect(this.url);
    this.direct = ws;
    ws.addEventListener('open', () => this.receive({ kind: 'open' }));
    ws.addEventListener('message', (event: MessageEvent) => this.receive({ kind: 'messages', data: [event.data as string] }));
    ws.addEventListener('error', () => this.receive({ kind: 'error' }));
    ws.addEventListener('close', (event) => this.receive({ kind: 'close', code: event.code, reason: event.reason, wasClean: event.wasClean }));
  }

  addEventListener(type: string, listener: Listener): void {
    const set = this.listeners.get(type) ?? new Set<Listener>();
    set.add(listener);
    this.listeners.set(type, set);
  }

  removeEventListener(type: string, listener: Listener): void {
    this.listeners.get(type)?.delete(listener);
  }

  send(data: string): void {
    if (this.readyState !== WebSocket.OPEN) throw new DOMException('The socket is not open', 'InvalidStateError');
    this.post({ kind: 'send', data });
  }

  close(): void {
    if (this.readyState === WebSocket.CLOSING || this.readyState === WebSocket.CLOSED) return;
    this.readyState = WebSocket.CLOSING;
    this.post({ kind: 'close' });
  }

  private post(command: ToSocketWorker): void {
    if (!this.direct) this.worker.postMessage(command);
    else if (command.kind === 'send') this.direct.send(command.data);
    else if (command.kind === 'close') this.direct.close();
  }

  private dispatch(event: Event): void {
    for (const listener of [...(this.listeners.get(event.type) ?? [])]) listener(event);
  }

  private receive(message: FromSocketWorker): void {
    if (this.readyState === WebSocket.CLOSED) return;
    switch (message.kind) {
      case 'open':
        this.readyState = WebSocket.OPEN;
        this.dispatch(new Event('open'));
        break;
      case 'messages':
        // Listeners read only `data`; building a real MessageEvent for each of thousands of
        // pieces a second costs the main thread more than handling the piece does.
        for (const data of message.data) this.dispatch({ type: 'message', data } as unknown as MessageEvent);
        break;
      case 'error':
        this.dispatch(new Event('error'));
        break;
      case 'close':
        this.readyState = WebSocket.CLOSED;
        this.worker.terminate();
        this.dispatch(new CloseEvent('close', { code: message.code, reason: message.reason, wasClean: message.wasClean }));
        break;
    }
  }
}

/** Whether chat sockets run in a worker here: the engine has workers and none has failed to load. */
export const socketWorkerInUse = (): boolean => typeof Worker !== 'undefined' && !workersFail;

/**
 * The page's WebSocket constructor: one whose connection runs in a worker where the engine has
 * workers, the plain one otherwise.
 */
export function createPageWebSocket(): new (url: string) => WebSocket {
  if (typeof Worker === 'undefined') return globalThis.WebSocket;
  return function PageWebSocket(url: string): WebSocket {
    if (workersFail) return new globalThis.WebSocket(url);
    let worker: Worker;
    try {
      worker = new Worker(new URL('./socketWorker.ts', import.meta.url));
    } catch {
      return new globalThis.WebSocket(url);
    }
    return new WorkerSocket(url, worker) as unknown as WebSocket;
  } as unknown as new (url: string) => WebSocket;
}
