// One WebSocket per open chat. The socket reconnects with capped exponential back-off, tells a
// close caused by a stopped agent apart from a network drop, and hands every parsed frame to its
// listeners without looking at what it means.

import { BUILD_TARGET, WS_BASE, type BuildTarget } from '../client/config';
import { interceptGatewayResponse } from '../client/gateway';
import { authHeaders, withWsToken } from '../client/token';
import { buildOutboundFrame, DESKTOP_SESSION_SLUG, type OutboundAttachment, type RawFrame } from './frames';
import { createPageWebSocket } from './workerSocket';

export const BASE_RECONNECT_DELAY = 1000;
export const MAX_RECONNECT_DELAY = 30000;
/** The service closes with this code when the agent is not running. */
export const NOT_RUNNING_CLOSE_CODE = 4004;

/**
 * Parses one socket message and hands the object to every listener in turn. Text that is not a
 * JSON object is logged ("<tag> parse error") and dropped; a listener that throws is logged
 * ("<tag> frame handler error") and the others still run.
 */
export function deliverFrame<F extends object>(
  data: unknown,
  listeners: readonly ((frame: F) => void)[],
  log: Pick<Console, 'warn' | 'error'>,
  tag: string,
): void {
  let frame: unknown;
  try {
    frame = JSON.parse(typeof data === 'string' ? data : String(data));
  } catch (error) {
    log.warn(`${tag} parse error`, error);
    return;
  }
  if (typeof frame !== 'object' || frame === null || Array.isArray(frame)) {
    log.warn(`${tag} parse error`, 'frame is not a JSON object');
    return;
  }
  for (const listener of [...listeners]) {
    try {
      listener(frame as F);
    } catch (error) {
      log.error(`${tag} frame handler error`, error);
    }
  }
}

/**
 * Delay before the reconnect that follows `attempt` earlier attempts: 1 s doubling up to 30 s,
 * plus up to 20 % jitter, in whole milliseconds. `random` gives a number in [0, 1).
 */
export function reconnectDelay(attempt: number, random: () => number): number {
  const delay = Math.min(BASE_RECONNECT_DELAY * 2 ** attempt, MAX_RECONNECT_DELAY);
  return Math.round(delay + delay * 0.2 * random());
}

/** What a socket needs from the browser and the service client; injected so tests need neither. */
export interface AgentSocketDeps {
  WebSocket: new (url: string) => WebSocket;
  wsBase: string;
  target: BuildTarget;
  withWsToken: (url: string) => Promise<string>;
  authHeaders: (headers?: HeadersInit) => Promise<Headers>;
  fetch: (url: string, init?: RequestInit) => Promise<Response>;
  interceptGatewayResponse: (response: Response) => Promise<boolean>;
  random: () => number;
  setTimeout: (run: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
  log: Pick<Console, 'warn' | 'error' | 'info'>;
}

function pageDeps(): AgentSocketDeps {
  return {
    WebSocket: createPageWebSocket(),
    wsBase: WS_BASE,
    target: BUILD_TARGET,
    withWsToken,
    authHeaders,
    fetch: (url, init) => globalThis.fetch(url, init),
    interceptGatewayResponse: (response) => interceptGatewayResponse(response),
    random: Math.random,
    setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
    clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
    log: console,
  };
}

type FrameListener = (frame: RawFrame) => void;
type Listener = () => void;
type DisconnectListener = (reason: string) => void;

interface Pending {
  resolve: () => void;
  reject: (error: Error) => void;
}

interface NotRunningVerdict {
  notRunning: boolean;
  /** Status of a status answer the hosted gateway intercepted. */
  gatewayStatus: number | null;
}

export class TolveAgentSocket {
  readonly slug: string;
  readonly sessionSlug: string;
  readonly url: string;

  private readonly deps: AgentSocketDeps;
  private ws: WebSocket | null = null;
  private closeListener: ((event: CloseEvent) => void) | null = null;
  private _connected = false;
  private _connecting = false;
  private _notRunning = false;
  private halted = false;
  private closedByRequest = false;
  private attempt = 0;
  private timer: unknown = null;
  /** Counts opens, so an open overtaken by a newer one gives up after its await. */
  private generation = 0;
  /** The promise of an open whose connection has not opened yet. */
  private pendingOpen: Pending | null = null;

  private readonly frameListeners: FrameListener[] = [];
  private readonly connectListeners: Listener[] = [];
  private readonly disconnectListeners: DisconnectListener[] = [];
  private readonly reconnectListeners: Listener[] = [];
  private readonly notRunningListeners: Listener[] = [];

  constructor(slug: string, sessionSlug: string = DESKTOP_SESSION_SLUG, deps: Partial<AgentSocketDeps> = {}) {
    this.slug = slug;
    this.sessionSlug = sessionSlug;
    this.deps = { ...pageDeps(), ...deps };
    this.url = `${this.deps.wsBase}/agents/${slug}/chat?session_slug=${encodeURIComponent(sessionSlug)}`;
  }

  get connected(): boolean {
    return this._connected;
  }

  get connecting(): boolean {
    return this._connecting;
  }

  /** The last close was explained by the agent not running. */
  get notRunning(): boolean {
    return this._notRunning;
  }

  get isReconnecting(): boolean {
    return !this._connected && !this.closedByRequest && (this.timer !== null || this.attempt > 0);
  }

  onFrame(listener: FrameListener): void {
    this.frameListeners.push(listener);
  }

  onConnect(listener: Listener): void {
    this.connectListeners.push(listener);
  }

  onDisconnect(listener: DisconnectListener): void {
    this.disconnectListeners.push(listener);
  }

  onReconnect(listener: Listener): void {
    this.reconnectListeners.push(listener);
  }

  onNotRunning(listener: Listener): void {
    this.notRunningListeners.push(listener);
  }

  connect(): Promise<void> {
    this.cancelReconnect();
    this.attempt = 0;
    return this.open();
  }

  /** Sends one chat frame; gives false when the connection is not open and nothing was sent. */
  send(message: string, sessionSlug?: string, attachments?: readonly OutboundAttachment[]): boolean {
    if (!this.ws || !this._connected || this.ws.readyState !== 1) {
      this.deps.log.warn(`${this.tag} send skipped — not connected`);
      return false;
    }
    this.ws.send(JSON.stringify(buildOutboundFrame(message, sessionSlug, attachments)));
    return true;
  }

  close(): void {
    this.closedByRequest = true;
    this.cancelReconnect();
    this._connected = false;
    this._connecting = false;
    this.dropConnection();
    this.settlePending(new Error(`Connect aborted for agent ${this.slug}`));
  }

  private settlePending(error: Error | null): void {
    const pending = this.pendingOpen;
    this.pendingOpen = null;
    if (!pending) return;
    if (error) pending.reject(error);
    else pending.resolve();
  }

  private get tag(): string {
    return `[tolveGateway:${this.slug}]`;
  }

  private cancelReconnect(): void {
    if (this.timer !== null) {
      this.deps.clearTimeout(this.timer);
      this.timer = null;
    }
  }

  /** Detaches the close listener first, so a late close of a replaced connection changes nothing. */
  private dropConnection(): void {
    const ws = this.ws;
    if (!ws) return;
    if (this.closeListener) ws.removeEventListener('close', this.closeListener);
    this.closeListener = null;
    this.ws = null;
    try {
      ws.close();
    } catch {
      // Closing a socket that never opened may throw in some engines; it is gone either way.
    }
  }

  private async open(): Promise<void> {
    this.closedByRequest = false;
    this._notRunning = false;
    this.halted = false;
    this._connecting = true;
    this.dropConnection();
    // An earlier open still waiting for its connection is superseded by this one.
    this.settlePending(new Error(`Connect aborted for agent ${this.slug}`));
    const generation = ++this.generation;
    // Only the newest open speaks for `connecting`: an older one giving up leaves it alone.
    const giveUp = (error: Error): Error => {
      if (generation === this.generation) this._connecting = false;
      return error;
    };

    let address: string;
    try {
      address = await this.deps.withWsToken(this.url);
    } catch (error) {
      throw giveUp(error instanceof Error ? error : new Error(String(error)));
    }
    if (this.closedByRequest || generation !== this.generation) {
      throw giveUp(new Error(`Connect aborted for agent ${this.slug}`));
    }

    let ws: WebSocket;
    try {
      ws = new this.deps.WebSocket(address);
    } catch (error) {
      this._connecting = false;
      throw new Error(`Failed to create WebSocket for agent ${this.slug}: ${String(error)}`);
    }
    this.ws = ws;

    return new Promise<void>((resolve, reject) => {
      const pending: Pending = { resolve, reject };
      this.pendingOpen = pending;
      let opened = false;

      ws.addEventListener('open', () => {
        if (this.ws !== ws) return;
        this._connected = true;
        this._connecting = false;
        this.attempt = 0;
        opened = true;
        this.pendingOpen = null;
        resolve();
        this.emit(this.connectListeners, 'connect');
      });

      ws.addEventListener('message', (event: MessageEvent) => {
        if (this.ws !== ws) return;
        this.deliver(event.data);
      });

      ws.addEventListener('error', () => {
        this.deps.log.warn(`${this.tag} WebSocket error`);
      });

      const onClose = (event: CloseEvent): void => {
        if (this.ws !== ws) return;
        this.ws = null;
        this.closeListener = null;
        this._connected = false;
        this._connecting = false;
        const reason = event.reason || `code ${event.code}`;
        if (event.code === NOT_RUNNING_CLOSE_CODE || !opened) {
          if (this.pendingOpen === pending) this.pendingOpen = null;
          void this.afterUnexplainedClose(reason, opened ? null : pending, generation);
          return;
        }
        this.emit(this.disconnectListeners, 'disconnect', reason);
        if (!this.closedByRequest) this.scheduleReconnect();
      };
      this.closeListener = onClose;
      ws.addEventListener('close', onClose);
    });
  }

  private deliver(data: unknown): void {
    deliverFrame(data, this.frameListeners, this.deps.log, this.tag);
  }

  /** Calls each listener; one that throws is logged and never stops the others or the socket. */
  private emit<A extends unknown[]>(listeners: readonly ((...args: A) => void)[], what: string, ...args: A): void {
    for (const listener of [...listeners]) {
      try {
        listener(...args);
      } catch (error) {
        this.deps.log.error(`${this.tag} ${what} handler error`, error);
      }
    }
  }

  /** After a 4004 close, or a connection that never opened: is the agent simply not running? */
  private async afterUnexplainedClose(reason: string, pending: Pending | null, generation: number): Promise<void> {
    const verdict = await this.checkNotRunning();
    // The answer speaks of a connection that has been replaced (or closed) since: the newer one
    // is not to be marked not running, told of a drop, or replaced by a reconnect.
    if (generation !== this.generation || this.closedByRequest) {
      pending?.reject(new Error(`Connect aborted for agent ${this.slug}`));
      return;
    }
    if (verdict.notRunning) {
      this._notRunning = true;
      pending?.reject(new Error(`Agent '${this.slug}' is not running`));
      this.emit(this.notRunningListeners, 'not-running');
      return;
    }
    if (verdict.gatewayStatus !== null && verdict.gatewayStatus !== 503) {
      // The gateway refused for a reason retrying cannot cure (its login redirect is under way).
      this.halted = true;
      pending?.reject(new Error(`Connection closed before open: ${reason}`));
      return;
    }
    if (pending) pending.reject(new Error(`Connection closed before open: ${reason}`));
    else this.emit(this.disconnectListeners, 'disconnect', reason);
    if (!this.closedByRequest) this.scheduleReconnect();
  }

  private async checkNotRunning(): Promise<NotRunningVerdict> {
    const httpBase = this.url.replace(/^ws/, 'http').replace(/\/agents\/.*$/, '');
    const unreachableMeansStopped = this.deps.target !== 'web';
    let response: Response;
    try {
      response = await this.deps.fetch(`${httpBase}/agents/${encodeURIComponent(this.slug)}/status`, {
        headers: await this.deps.authHeaders(),
      });
    } catch {
      return { notRunning: unreachableMeansStopped, gatewayStatus: null };
    }
    if (response.ok) {
      let status: unknown;
      try {
        status = (JSON.parse(await response.text()) as { status?: unknown } | null)?.status;
      } catch {
        status = undefined;
      }
      return { notRunning: status !== 'running', gatewayStatus: null };
    }
    if (await this.deps.interceptGatewayResponse(response)) {
      return { notRunning: false, gatewayStatus: response.status };
    }
    return { notRunning: unreachableMeansStopped, gatewayStatus: null };
  }

  private scheduleReconnect(): void {
    if (this.closedByRequest || this.timer !== null) return;
    const delay = reconnectDelay(this.attempt, this.deps.random);
    this.attempt += 1;
    this.deps.log.info(`${this.tag} reconnect attempt ${this.attempt} in ${delay}ms`);
    this.timer = this.deps.setTimeout(() => void this.reconnect(), delay);
  }

  private async reconnect(): Promise<void> {
    this.timer = null;
    if (this.closedByRequest) return;
    try {
      await this.open();
    } catch (error) {
      if (this.closedByRequest || this._notRunning || this.halted) {
        this.attempt = 0;
        this.deps.log.warn(`${this.tag} reconnect failed (not retrying):`, error);
        return;
      }
      this.scheduleReconnect();
      return;
    }
    this.emit(this.reconnectListeners, 'reconnect');
  }
}
