// A scripted stand-in for the agent socket and the service, for the connection's tests.

import { afterEach, vi } from 'vitest';
import type { AgentConfigDoc, AgentRow, AuthStateAnswer, ChatRow, ClaudeLoginResult, HistoryMessage, LatestTurn, SessionRow } from '../api/types';
import type { OutboundAttachment, RawFrame } from '../socket/frames';
import { CHAT_STORE_KEY } from '../../conversations/store/persistence';
import {
  flushStreamingBatcher,
  flushStreamPreviewBatcher,
  resetChatStore,
  saveWithLiveText,
  useChatStore,
} from '../../conversations/store/useChatStore';
import { ConnectionController, type ChatSocket, type ConnectionApi, type ConnectionDeps } from './controller';

export class ScriptedSocket implements ChatSocket {
  connected = false;
  connecting = false;
  notRunning = false;
  isReconnecting = false;
  closed = false;
  /** Whether `connect()` opens by itself (the default) or waits for `open()`. */
  autoOpen = true;
  readonly sent: { message: string; sessionSlug?: string; attachments?: readonly OutboundAttachment[] }[] = [];
  private pending: { resolve: () => void; reject: (e: Error) => void } | null = null;
  private readonly frames: ((frame: RawFrame) => void)[] = [];
  private readonly connects: (() => void)[] = [];
  private readonly disconnects: ((reason: string) => void)[] = [];
  private readonly reconnects: (() => void)[] = [];
  private readonly notRunnings: (() => void)[] = [];

  constructor(
    readonly slug: string,
    readonly sessionSlug: string,
  ) {}

  onFrame(l: (frame: RawFrame) => void): void {
    this.frames.push(l);
  }
  onConnect(l: () => void): void {
    this.connects.push(l);
  }
  onDisconnect(l: (reason: string) => void): void {
    this.disconnects.push(l);
  }
  onReconnect(l: () => void): void {
    this.reconnects.push(l);
  }
  onNotRunning(l: () => void): void {
    this.notRunnings.push(l);
  }

  connect(): Promise<void> {
    this.connecting = true;
    const promise = new Promise<void>((resolve, reject) => {
      this.pending = { resolve, reject };
    });
    if (this.autoOpen) queueMicrotask(() => this.open());
    return promise;
  }

  open(): void {
    if (this.closed || !this.pending) return;
    this.connected = true;
    this.connecting = false;
    this.pending.resolve();
    this.pending = null;
    for (const l of this.connects) l();
  }

  refuseNotRunning(): void {
    this.connecting = false;
    this.notRunning = true;
    this.pending?.reject(new Error(`Agent '${this.slug}' is not running`));
    this.pending = null;
    for (const l of this.notRunnings) l();
  }

  emit(frame: RawFrame): void {
    for (const l of this.frames) l(frame);
  }

  drop(reason: string): void {
    this.connected = false;
    this.isReconnecting = true;
    for (const l of this.disconnects) l(reason);
  }

  reconnect(): void {
    this.connected = true;
    this.isReconnecting = false;
    for (const l of this.reconnects) l();
  }

  /** Like the real socket, skips (and says so) when not connected. */
  send(message: string, sessionSlug?: string, attachments?: readonly OutboundAttachment[]): boolean {
    if (!this.connected) return false;
    this.sent.push({ message, sessionSlug, attachments });
    return true;
  }

  close(): void {
    this.closed = true;
    this.connected = false;
    this.connecting = false;
    this.pending?.reject(new Error('Connect aborted'));
    this.pending = null;
  }
}

export function row(slug: string, extra: Partial<AgentRow> = {}): AgentRow {
  return { slug, status: 'running', ...extra };
}

export function fakeApi(rows: AgentRow[]) {
  return {
    listAgents: vi.fn(async (): Promise<AgentRow[]> => rows),
    getAgentConfig: vi.fn(async (slug: string): Promise<AgentConfigDoc> => ({ name: slug[0].toUpperCase() + slug.slice(1) })),
    getAuthState: vi.fn(async (): Promise<AuthStateAnswer> => ({ auth_state: 'ok' })),
    getLatestTurn: vi.fn(async (): Promise<LatestTurn | null> => null),
    listSessions: vi.fn(async (): Promise<SessionRow[]> => []),
    listChats: vi.fn(async (): Promise<ChatRow[]> => []),
    getHistory: vi.fn(async (..._args: Parameters<ConnectionApi['getHistory']>): Promise<HistoryMessage[]> => []),
    cancelTurn: vi.fn(async () => {}),
    restartSession: vi.fn(async () => {}),
    startAgent: vi.fn(async () => {}),
    enableAgent: vi.fn(async () => {}),
    disableAgent: vi.fn(async () => {}),
    deleteAgent: vi.fn(async () => ({})),
    deleteChat: vi.fn(async () => {}),
    claudeLogin: vi.fn(async (): Promise<ClaudeLoginResult> => ({ ok: true })),
  };
}

export type FakeApi = ReturnType<typeof fakeApi>;

export interface Kit {
  controller: ConnectionController;
  api: FakeApi;
  sockets: ScriptedSocket[];
  socket: (chatKey: string) => ScriptedSocket;
  deployment: { deployment: string | null; authMode: string | null; cloudClaudeLogin: boolean; update: ReturnType<typeof vi.fn> };
  deps: ConnectionDeps;
  log: { warn: ReturnType<typeof vi.fn>; error: ReturnType<typeof vi.fn> };
  createAndStartAgent: ReturnType<typeof vi.fn>;
  reloadPage: ReturnType<typeof vi.fn>;
  /** Whether sockets made from now on open by themselves. */
  setAutoOpen: (on: boolean) => void;
  /** Lets promises and due timers run. */
  settle: (ms?: number) => Promise<void>;
}

const started: ConnectionController[] = [];

// A controller left running would keep reacting to the shared store in the next test.
afterEach(() => {
  for (const controller of started.splice(0)) controller.stop();
  vi.useRealTimers();
});

export interface KitOptions {
  /**
   * Start from the stored copy, as a page does: the store is read from local storage first, so
   * what it writes afterwards reaches local storage too.
   */
  stored?: boolean;
  /** Scripts the service before the controller starts (its first connect runs recovery at once). */
  prepare?: (api: FakeApi) => void;
  /** The agent list the start-up gate hands over, taken once. */
  startRows?: AgentRow[];
}

/** A started controller over the real chat store, with fake timers and a scripted service. */
export async function startKit(rows: AgentRow[] = [row('ada')], options: KitOptions = {}): Promise<Kit> {
  // A reload keeps the clock where the previous page left it.
  if (!vi.isFakeTimers()) {
    vi.useFakeTimers();
    vi.setSystemTime(1_700_000_000_000);
  }
  const copy = options.stored ? localStorage.getItem(CHAT_STORE_KEY) : null;
  resetChatStore();
  if (options.stored) {
    if (copy !== null) localStorage.setItem(CHAT_STORE_KEY, copy);
    await useChatStore.persist.rehydrate();
  }
  const api = fakeApi(rows);
  options.prepare?.(api);
  const sockets: ScriptedSocket[] = [];
  const deployment = { deployment: null, authMode: null, cloudClaudeLogin: false, update: vi.fn() };
  const log = { warn: vi.fn(), error: vi.fn() };
  const createAndStartAgent = vi.fn();
  const reloadPage = vi.fn();
  let autoOpen = true;
  const deps: ConnectionDeps = {
    store: useChatStore,
    rehydrate: () => {},
    api,
    createSocket: (slug, sessionSlug) => {
      const socket = new ScriptedSocket(slug, sessionSlug);
      socket.autoOpen = autoOpen;
      sockets.push(socket);
      return socket;
    },
    createAndStartAgent,
    deployment: { getState: () => deployment },
    gatewayOk: () => true,
    announceTurnStart: vi.fn(),
    flushBatchers: () => {
      flushStreamingBatcher();
      flushStreamPreviewBatcher();
    },
    flushPreviewBatcher: flushStreamPreviewBatcher,
    saveWithLiveText,
    revokeObjectUrl: vi.fn(),
    reloadPage,
    locale: () => 'en-GB',
    now: () => Date.now(),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    log,
  };
  if (options.startRows) {
    let handed: AgentRow[] | null = options.startRows;
    deps.takeStartRows = () => {
      const rows = handed;
      handed = null;
      return rows;
    };
  }
  const controller = new ConnectionController(deps);
  started.push(controller);
  const settle = async (ms = 0) => {
    await vi.advanceTimersByTimeAsync(ms);
  };
  controller.start();
  await settle();
  const socket = (chatKey: string) => {
    const [agent, desk] = chatKey.split('::');
    const found = [...sockets].reverse().find((s) => s.slug === agent && s.sessionSlug === (desk ?? 'main'));
    if (!found) throw new Error(`no socket for ${chatKey}`);
    return found;
  };
  const setAutoOpen = (on: boolean) => {
    autoOpen = on;
  };
  return { controller, api, sockets, socket, deployment, deps, log, createAndStartAgent, reloadPage, settle, setAutoOpen };
}

/**
 * The page goes away as a browser lets it (the connection writes what is pending, then every
 * socket closes) and a new page starts from what was stored.
 */
export async function reloadKit(kit: Kit, rows: AgentRow[] = [row('ada')], prepare?: (api: FakeApi) => void): Promise<Kit> {
  kit.controller.flushStreaming();
  kit.controller.stop();
  return startKit(rows, { stored: true, prepare });
}
