// One WebSocket for the room on screen. It reconnects with capped exponential back-off, tells a
// room that is gone (404 from the room read) apart from a network drop, and hands every parsed
// frame to its listeners without looking at what it means.

import { BUILD_TARGET, WS_BASE } from '../../foundation/client/config';
import { interceptGatewayResponse } from '../../foundation/client/gateway';
import { authHeaders, withWsToken } from '../../foundation/client/token';
import { deliverFrame, reconnectDelay } from '../../foundation/socket/agentSocket';

/** The service closes a room socket with this code when the room does not exist. */
export const ROOM_NOT_FOUND_CLOSE_CODE = 4004;

export type RoomFrame = Record<string, unknown>;

/** What a room connection needs from the browser and the service client; tests replace all of it. */
export interface RoomGatewayDeps {
  WebSocket: new (url: string) => WebSocket;
  wsBase: string;
  withWsToken: (url: string) => Promise<string>;
  authHeaders: (headers?: HeadersInit) => Promise<Headers>;
  fetch: (url: string, init?: RequestInit) => Promise<Response>;
  interceptGatewayResponse: (response: Response) => Promise<boolean>;
  random: () => number;
  setTimeout: (run: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
  log: Pick<Console, 'warn' | 'error' | 'info'>;
}

export function pageRoomGatewayDeps(): RoomGatewayDeps {
  return {
    WebSocket: globalThis.WebSocket,
    wsBase: WS_BASE,
    withWsToken,
    authHeaders,
    fetch: (url, init) => globalThis.fetch(url, init),
    interceptGatewayResponse: (response) => interceptGatewayResponse(response, BUILD_TARGET),
    random: Math.random,
    setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
    clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
    log: console,
  };
}

interface Pending {
  resolve: () => void;
  reject: (error: Error) => void;
}

type Verdict = { gone: true } | { gone: false; gatewayStatus: number | null };

export class RoomGateway {
  readonly roomId: string;
  readonly url: string;

  private readonly deps: RoomGatewayDeps;
  private ws: WebSocket | null = null;
  private detach: (() => void) | null = null;
  private _connected = false;
  private _connecting = false;
  private _notFound = false;
  private halted = false;
  private intentionalClose = false;
  private reconnectAttempt = 0;
  private timer: unknown = null;
  /** Counts opens, so an open overtaken by a newer one gives up after its await. */
  private generation = 0;
  private pendingOpen: Pending | null = null;

  private readonly frameListeners: ((frame: RoomFrame) => void)[] = [];
  private readonly connectListeners: (() => void)[] = [];
  private readonly disconnectListeners: ((reason: string) => void)[] = [];
  private readonly notFoundListeners: (() => void)[] = [];

  constructor(roomId: string, deps: Partial<RoomGatewayDeps> = {}) {
    this.roomId = roomId;
    this.deps = { ...pageRoomGatewayDeps(), ...deps };
    this.url = `${this.deps.wsBase}/conversations/${encodeURIComponent(roomId)}/stream`;
  }

  get connected(): boolean {
    return this._connected;
  }

  get connecting(): boolean {
    return this._connecting;
  }

  get notFound(): boolean {
    return this._notFound;
  }

  onFrame(listener: (frame: RoomFrame) => void): void {
    this.frameListeners.push(listener);
  }

  onConnect(listener: () => void): void {
    this.connectListeners.push(listener);
  }

  onDisconnect(listener: (reason: string) => void): void {
    this.disconnectListeners.push(listener);
  }

  onNotFound(listener: () => void): void {
    this.notFoundListeners.push(listener);
  }

  connect(): Promise<void> {
    this.cancelReconnect();
    this.reconnectAttempt = 0;
    return this.open();
  }

  /** Ends the connection for good: no disconnect is reported and late events are ignored. */
  close(): void {
    this.intentionalClose = true;
    this.cancelReconnect();
    this._connected = false;
    this._connecting = false;
    this.dropSocket();
    this.settlePending(new Error(`Connect aborted for room ${this.roomId}`));
  }

  private get tag(): string {
    return `[roomGateway:${this.roomId}]`;
  }

  private settlePending(error: Error): void {
    const pending = this.pendingOpen;
    this.pendingOpen = null;
    pending?.reject(error);
  }

  private cancelReconnect(): void {
    if (this.timer !== null) this.deps.clearTimeout(this.timer);
    this.timer = null;
  }

  /** Detaches the handlers first, so the closing of a dropped socket reports nothing. */
  private dropSocket(): void {
    const ws = this.ws;
    this.detach?.();
    this.detach = null;
    this.ws = null;
    if (!ws) return;
    try {
      ws.close();
    } catch {
      // A socket that never opened may refuse to close; it is gone either way.
    }
  }

  private async open(): Promise<void> {
    this.intentionalClose = false;
    this._notFound = false;
    this.halted = false;
    this._connecting = true;
    this.dropSocket();
    this.settlePending(new Error(`Connect aborted for room ${this.roomId}`));
    const generation = ++this.generation;

    const address = await this.deps.withWsToken(this.url);
    if (this.intentionalClose || generation !== this.generation) {
      if (generation === this.generation) this._connecting = false;
      throw new Error(`Connect aborted for room ${this.roomId}`);
    }
    let ws: WebSocket;
    try {
      ws = new this.deps.WebSocket(address);
    } catch (error) {
      this._connecting = false;
      throw new Error(`Failed to create WebSocket for room ${this.roomId}: ${String(error)}`);
    }
    this.ws = ws;

    return new Promise<void>((resolve, reject) => {
      const pending: Pending = { resolve, reject };
      this.pendingOpen = pending;
      let opened = false;
      const onOpen = () => {
        this._connected = true;
        this._connecting = false;
        this.reconnectAttempt = 0;
        opened = true;
        this.pendingOpen = null;
        resolve();
        for (const listener of [...this.connectListeners]) listener();
      };
      const onMessage = (event: MessageEvent) => deliverFrame(event.data, this.frameListeners, this.deps.log, this.tag);
      const onError = () => this.deps.log.warn(`${this.tag} WebSocket error`);
      const onClose = (event: CloseEvent) => {
        this.detach?.();
        this.detach = null;
        this.ws = null;
        this._connected = false;
        this._connecting = false;
        const reason = event.reason || `code ${event.code}`;
        if (this.pendingOpen === pending) this.pendingOpen = null;
        if (event.code === ROOM_NOT_FOUND_CLOSE_CODE || !opened) {
          void this.checkNotFound(reason, opened, opened ? null : pending);
          return;
        }
        for (const listener of [...this.disconnectListeners]) listener(reason);
        if (!this.intentionalClose) this.scheduleReconnect();
      };
      ws.addEventListener('open', onOpen);
      ws.addEventListener('message', onMessage);
      ws.addEventListener('error', onError);
      ws.addEventListener('close', onClose);
      this.detach = () => {
        ws.removeEventListener('open', onOpen);
        ws.removeEventListener('message', onMessage);
        ws.removeEventListener('error', onError);
        ws.removeEventListener('close', onClose);
      };
    });
  }

  private async readRoom(): Promise<Verdict> {
    const httpBase = this.url.replace(/^ws/, 'http').replace(/\/conversations\/.*$/, '');
    let response: Response;
    try {
      response = await this.deps.fetch(`${httpBase}/conversations/${encodeURIComponent(this.roomId)}`, {
        headers: await this.deps.authHeaders(),
      });
    } catch {
      // A request that got no answer counts as the room being there: the reconnect will tell.
      return { gone: false, gatewayStatus: null };
    }
    if (response.status === 404) return { gone: true };
    if (!response.ok && (await this.deps.interceptGatewayResponse(response))) {
      return { gone: false, gatewayStatus: response.status };
    }
    return { gone: false, gatewayStatus: null };
  }

  /** After a 4004 close, or a socket that never opened: is the room still there? */
  private async checkNotFound(reason: string, opened: boolean, pending: Pending | null): Promise<void> {
    const verdict = await this.readRoom();
    if (this.intentionalClose) {
      pending?.reject(new Error(`Connect aborted for room ${this.roomId}`));
      return;
    }
    if (verdict.gone) {
      this._notFound = true;
      pending?.reject(new Error(`Room '${this.roomId}' not found`));
      for (const listener of [...this.notFoundListeners]) listener();
      return;
    }
    pending?.reject(new Error(`Connection closed before open: ${reason}`));
    if (verdict.gatewayStatus !== null && verdict.gatewayStatus !== 503) {
      // The hosted gateway refused for a reason retrying cannot cure; its overlay tells the user.
      this.halted = true;
      return;
    }
    if (opened) for (const listener of [...this.disconnectListeners]) listener(reason);
    this.scheduleReconnect();
  }

  private scheduleReconnect(): void {
    if (this.intentionalClose || this.timer !== null) return;
    const delay = reconnectDelay(this.reconnectAttempt, this.deps.random);
    this.reconnectAttempt += 1;
    this.timer = this.deps.setTimeout(() => void this.reconnect(), delay);
  }

  private async reconnect(): Promise<void> {
    this.timer = null;
    if (this.intentionalClose) return;
    try {
      await this.open();
    } catch (error) {
      if (this.intentionalClose || this._notFound || this.halted) {
        this.reconnectAttempt = 0;
        this.deps.log.warn(`${this.tag} reconnect failed (not retrying):`, error);
        return;
      }
      this.scheduleReconnect();
    }
  }
}
