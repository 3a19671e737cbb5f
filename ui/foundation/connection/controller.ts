// The connection's working part: one socket per open chat, the roster and its 3-second poll, frame
// application, the turn watchdogs, recovery after a connect, and the actions the views call.
// Everything it touches is handed in, so tests drive it with a scripted socket and a fake clock.

import type {
  AgentConfigDoc,
  AgentRow,
  AuthStateAnswer,
  ChatRow,
  ClaudeLoginResult,
  DeleteAgentAnswer,
  DeleteAgentOptions,
  HistoryMessage,
  LatestTurn,
  SessionRow,
} from '../api/types';
import { errorText, isNotFoundError } from '../client/errors';
import type { DeploymentAnswer } from '../frame/deploymentStore';
import type { OutboundAttachment, RawFrame } from '../socket/frames';
import { agentFromApi, type AgentRecord } from '../../conversations/store/agentRecord';
import {
  agentOfChatKey,
  chatKeyOf,
  isChatKeyOfAgent,
  isDeskSlug,
  isMainChatKey,
  sessionSlugOfChatKey,
} from '../../conversations/store/chatKeys';
import type { ChatState } from '../../conversations/store/types';
import { historyToMessages } from '../../conversations/timeline/history';
import type { ChatMessage } from '../../conversations/timeline/types';
import type { CreateAgentInput, CreateAgentResult } from '../../agents/creation';
import {
  applyFrame,
  finalizeMessage,
  newChatRecord,
  newestStreamingTurnId,
  removeRetryNotices,
  systemMessage,
  type ChatRecord,
  type FrameEnv,
} from './frameRules';
import { getUserLocale, hiddenGreetingText, isHiddenGreeting, messageId, pendingGreetings } from './helpers';
import { mergeHistory } from './historyMerge';
import { changedStatusRecords, enabledFlagOf, type EnabledFlag } from './roster';
import type { AgentStatusRecord, HistoryView, SendAttachment, StartOperation } from './types';
import { TurnWatchdogs, watchdogVerdict } from './watchdog';
import { benchMark } from '../bench/benchMark';

export const POLL_MS = 3000;

/** What the connection needs of an agent socket. */
export interface ChatSocket {
  readonly connected: boolean;
  readonly connecting: boolean;
  readonly notRunning: boolean;
  readonly isReconnecting: boolean;
  onFrame(listener: (frame: RawFrame) => void): void;
  onConnect(listener: () => void): void;
  onDisconnect(listener: (reason: string) => void): void;
  onReconnect(listener: () => void): void;
  onNotRunning(listener: () => void): void;
  connect(): Promise<void>;
  /** Sends one chat frame; false when the connection is not open and nothing was sent. */
  send(message: string, sessionSlug?: string, attachments?: readonly OutboundAttachment[]): boolean;
  close(): void;
}

/** The service operations the connection calls. */
export interface ConnectionApi {
  listAgents(): Promise<AgentRow[]>;
  getAgentConfig(slug: string): Promise<AgentConfigDoc>;
  getAuthState(): Promise<AuthStateAnswer>;
  getLatestTurn(
    slug: string,
    options?: { turnId?: string; conversationId?: string; sessionSlug?: string },
  ): Promise<LatestTurn | null>;
  listSessions(slug: string): Promise<SessionRow[]>;
  listChats(slug: string): Promise<ChatRow[]>;
  getHistory(
    slug: string,
    conversation: string,
    options?: { beforeSeq?: number; latest?: boolean; limit?: number; includeTools?: boolean },
  ): Promise<HistoryMessage[]>;
  cancelTurn(slug: string, options?: { turnId?: string | null; sessionSlug?: string | null }): Promise<void>;
  restartSession(slug: string, session?: string): Promise<void>;
  startAgent(slug: string): Promise<void>;
  enableAgent(slug: string): Promise<void>;
  disableAgent(slug: string): Promise<void>;
  deleteAgent(slug: string, options?: DeleteAgentOptions): Promise<DeleteAgentAnswer>;
  deleteChat(slug: string, id: string): Promise<void>;
  claudeLogin(): Promise<ClaudeLoginResult>;
}

export interface ChatStoreLike {
  getState(): ChatState;
  subscribe(listener: (state: ChatState, previous: ChatState) => void): () => void;
}

export interface DeploymentLike {
  getState(): {
    deployment: string | null;
    authMode: string | null;
    cloudClaudeLogin: boolean;
    update(answer: DeploymentAnswer): void;
  };
}

export interface ConnectionDeps {
  store: ChatStoreLike;
  /** Re-reads the persisted chat state (another window may have written it). */
  rehydrate: () => void;
  api: ConnectionApi;
  createSocket: (slug: string, sessionSlug: string) => ChatSocket;
  createAndStartAgent: (input: CreateAgentInput) => Promise<CreateAgentResult>;
  deployment: DeploymentLike;
  /** False while the hosted gateway reports the workspace starting. */
  gatewayOk: () => boolean;
  announceTurnStart: (chatKey: string) => void;
  flushBatchers: () => void;
  flushPreviewBatcher: () => void;
  /** Writes the stored chat copy now, with the live text of replies still streaming. */
  saveWithLiveText: () => void;
  revokeObjectUrl: (url: string) => void;
  reloadPage: () => void;
  locale: () => string;
  now: () => number;
  setTimer: (run: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
  log: Pick<Console, 'warn' | 'error'>;
  /**
   * The agent list the start-up gate read just before it opened the chat, handed over once (null
   * when there is none): the first roster read starts from it instead of listing the agents again.
   */
  takeStartRows?: () => AgentRow[] | null;
}

/** What the connection shows beyond the chat store; replaced as a whole on every change. */
export interface ConnectionView {
  connected: Readonly<Record<string, boolean>>;
  connecting: Readonly<Record<string, boolean>>;
  notRunning: Readonly<Record<string, boolean>>;
  statuses: Readonly<Record<string, AgentStatusRecord>>;
  disabled: Readonly<Record<string, boolean>>;
  /** The active agent's `enabled` setting; null while unknown. */
  enabled: EnabledFlag;
  authSignedOut: boolean;
  authMessage: string | null;
  signingIn: boolean;
  restoreText: string | null;
  forceScrollCounter: number;
  attentionScrollCounter: number;
  /** Per chat whose history was read: whether the service holds older messages, and their loading. */
  history: Readonly<Record<string, HistoryView>>;
}

export function initialView(): ConnectionView {
  return {
    connected: {},
    connecting: {},
    notRunning: {},
    statuses: {},
    disabled: {},
    enabled: null,
    authSignedOut: false,
    authMessage: null,
    signingIn: false,
    restoreText: null,
    forceScrollCounter: 0,
    attentionScrollCounter: 0,
    history: {},
  };
}

/** How many history messages one read asks for. */
export const HISTORY_PAGE = 100;
/** Older pages read in one go at most when each holds only messages the chat already shows. */
const HISTORY_PAGES_PER_LOAD = 5;

/** Where a chat stands in the service's history. */
interface HistoryCursor {
  conversation: string;
  /** The sequence number older pages are read before; null when the chat holds the beginning. */
  before: number | null;
  loading: boolean;
  error: string | null;
}

const TAG = '[useTolveConnection]';

function errorMessage(error: unknown): string | undefined {
  return (typeof error === 'object' && errorText(error)) || undefined;
}

function flagPatch(map: Readonly<Record<string, boolean>>, key: string, on: boolean): Record<string, boolean> | null {
  if ((map[key] ?? false) === on) return null;
  const next = { ...map };
  if (on) next[key] = true;
  else delete next[key];
  return next;
}

export class ConnectionController {
  private readonly deps: ConnectionDeps;
  private view: ConnectionView = initialView();
  private readonly viewListeners = new Set<() => void>();

  private sockets = new Map<string, ChatSocket>();
  private pendingConnects = new Map<string, Promise<void>>();
  private records = new Map<string, ChatRecord>();
  private reopening = new Set<string>();
  private forgotten = new Set<string>();
  private historyLoaded = new Set<string>();
  private histories = new Map<string, HistoryCursor>();
  private deletionSets = new Set<Set<string>>();
  private readonly watchdogs: TurnWatchdogs;
  private readonly frameEnv: FrameEnv;

  private running = false;
  private pollTimer: unknown = null;
  private unsubscribe: (() => void) | null = null;

  constructor(deps: ConnectionDeps) {
    this.deps = deps;
    this.watchdogs = new TurnWatchdogs(
      { now: deps.now, setTimer: deps.setTimer, clearTimer: deps.clearTimer },
      (key) => this.watchdogFired(key),
    );
    this.frameEnv = {
      state: () => deps.store.getState(),
      now: deps.now,
      record: (key) => this.record(key),
      watchdog: {
        start: (key) => this.watchdogs.start(key),
        stop: (key) => this.watchdogs.stop(key),
        touch: (key, extra) => this.watchdogs.touch(key, extra),
      },
      contentSignal: (key) => this.signal(key, 'forceScrollCounter'),
      attentionSignal: (key) => this.signal(key, 'attentionScrollCounter'),
      announceTurnStart: deps.announceTurnStart,
      flushBatchers: deps.flushBatchers,
      flushPreviewBatcher: deps.flushPreviewBatcher,
    };
  }

  // ------------------------------------------------------------------------------- View state

  getView = (): ConnectionView => this.view;

  subscribe = (listener: () => void): (() => void) => {
    this.viewListeners.add(listener);
    return () => {
      this.viewListeners.delete(listener);
    };
  };

  private patchView(patch: Partial<ConnectionView>): void {
    const keys = Object.keys(patch) as (keyof ConnectionView)[];
    if (keys.every((k) => Object.is(this.view[k], patch[k]))) return;
    this.view = { ...this.view, ...patch };
    for (const listener of [...this.viewListeners]) listener();
  }

  private setAgentFlag(field: 'connected' | 'connecting' | 'notRunning' | 'disabled', agentId: string, on: boolean): void {
    const next = flagPatch(this.view[field], agentId, on);
    if (next) this.patchView({ [field]: next });
  }

  private signal(chatKey: string, counter: 'forceScrollCounter' | 'attentionScrollCounter'): void {
    const state = this.state();
    const agentId = agentOfChatKey(chatKey);
    if (state.activeAgentId !== agentId) return;
    if ((state.activeChatByAgent[agentId] ?? agentId) !== chatKey) return;
    this.patchView({ [counter]: this.view[counter] + 1 });
  }

  private state(): ChatState {
    return this.deps.store.getState();
  }

  private record(chatKey: string): ChatRecord {
    let record = this.records.get(chatKey);
    if (!record) {
      record = newChatRecord();
      this.records.set(chatKey, record);
    }
    return record;
  }

  // ---------------------------------------------------------------------------- Life cycle

  start(): void {
    if (this.running) return;
    this.running = true;
    benchMark('connection-started');
    this.deps.rehydrate();
    this.unsubscribe = this.deps.store.subscribe((state, previous) => this.storeChanged(state, previous));
    void this.loadRoster();
    this.pollTick();
  }

  stop(): void {
    this.running = false;
    this.unsubscribe?.();
    this.unsubscribe = null;
    if (this.pollTimer !== null) this.deps.clearTimer(this.pollTimer);
    this.pollTimer = null;
    for (const socket of this.sockets.values()) socket.close();
    this.sockets.clear();
    this.pendingConnects.clear();
    this.watchdogs.clearAll();
  }

  /**
   * Before the page goes away or out of sight: streamed text still waiting is applied, and the
   * stored copy is written with the live text of replies still streaming, so a reload shows them.
   */
  flushStreaming(): void {
    this.deps.flushBatchers();
    this.deps.saveWithLiveText();
  }

  private pollTick(): void {
    if (!this.running) return;
    void this.pollRound();
    this.pollTimer = this.deps.setTimer(() => this.pollTick(), POLL_MS);
  }

  private storeChanged(state: ChatState, previous: ChatState): void {
    if (state.activeAgentId !== previous.activeAgentId && state.activeAgentId) {
      void this.connectChat(state.activeAgentId);
    }
    if (state.activeChatByAgent !== previous.activeChatByAgent || state.activeAgentId !== previous.activeAgentId) {
      this.openActiveDeskChats();
    }
  }

  // -------------------------------------------------------------------------------- Sockets

  /** Connects a chat; the promise settles when the connect under way does (never rejects). */
  connectChat(chatKey: string): Promise<void> {
    if (this.forgotten.has(chatKey) || !this.running) return Promise.resolve();
    const main = isMainChatKey(chatKey);
    const agentId = agentOfChatKey(chatKey);
    this.loadHistoryIfShown(chatKey);
    let socket = this.sockets.get(chatKey);
    if (!socket) {
      socket = this.deps.createSocket(agentId, sessionSlugOfChatKey(chatKey));
      this.sockets.set(chatKey, socket);
      this.attachListeners(chatKey, socket);
    }
    if (socket.connected || socket.connecting) return this.pendingConnects.get(chatKey) ?? Promise.resolve();
    if (main) this.setAgentFlag('connecting', agentId, true);
    const opened = socket;
    const pending = opened
      .connect()
      .catch((error: unknown) => {
        if (main && this.sockets.get(chatKey) === opened) this.setAgentFlag('connecting', agentId, false);
        if (!opened.notRunning) this.deps.log.warn(`${TAG} connect failed for ${chatKey}:`, error);
      })
      .finally(() => {
        if (this.pendingConnects.get(chatKey) === pending) this.pendingConnects.delete(chatKey);
      });
    this.pendingConnects.set(chatKey, pending);
    return pending;
  }

  private async ensureConnected(chatKey: string): Promise<ChatSocket | null> {
    await this.connectChat(chatKey);
    await this.pendingConnects.get(chatKey);
    const socket = this.sockets.get(chatKey);
    return socket?.connected ? socket : null;
  }

  private attachListeners(chatKey: string, socket: ChatSocket): void {
    const main = isMainChatKey(chatKey);
    const agentId = agentOfChatKey(chatKey);
    // A dropped or replaced socket, or a forgotten chat, changes nothing any more.
    const live = () => !this.forgotten.has(chatKey) && this.sockets.get(chatKey) === socket;

    socket.onFrame((raw) => {
      if (!live()) return;
      applyFrame(this.frameEnv, chatKey, raw);
      if (raw.event_type === 'AgentLifecycle' && raw.state === 'started') void this.recover(chatKey);
    });

    socket.onConnect(() => {
      if (!live()) return;
      if (main) this.patchAgent(agentId, { connected: true, connecting: false, notRunning: false });
      this.watchdogs.resume(chatKey);
      if (main) this.addSystem(chatKey, 'connected', 'Connected');
      void this.recover(chatKey);
      if (main) {
        if (pendingGreetings.has(agentId)) {
          pendingGreetings.delete(agentId);
          this.sendHiddenGreeting(agentId, this.deps.locale());
        }
        void this.reopenDeskChats(agentId);
      }
    });

    socket.onDisconnect((reason) => {
      if (!live()) return;
      if (main) this.setAgentFlag('connected', agentId, false);
      const store = this.state();
      store.clearPermissionRequests(chatKey);
      store.clearLimitFallbackRequests(chatKey);
      this.watchdogs.pause(chatKey);
      if (main) this.addSystem(chatKey, 'disconnected', `Disconnected: ${reason}. Reconnecting…`);
    });

    socket.onReconnect(() => {
      if (!live()) return;
      if (main) this.patchAgent(agentId, { connected: true, connecting: false });
      this.loadHistoryIfShown(chatKey);
      this.watchdogs.postpone(chatKey);
      void this.recover(chatKey);
      if (main) {
        void this.reopenDeskChats(agentId);
        this.addSystem(chatKey, 'reconnected', 'Reconnected');
      }
    });

    socket.onNotRunning(() => {
      if (!live()) return;
      if (main) this.patchAgent(agentId, { notRunning: true, connected: false, connecting: false });
    });
  }

  private patchAgent(agentId: string, flags: { connected?: boolean; connecting?: boolean; notRunning?: boolean }): void {
    const patch: Partial<ConnectionView> = {};
    for (const [field, on] of Object.entries(flags) as ['connected' | 'connecting' | 'notRunning', boolean][]) {
      const next = flagPatch(this.view[field], agentId, on);
      if (next) patch[field] = next;
    }
    this.patchView(patch);
  }

  private addSystem(
    chatKey: string,
    prefix: Parameters<typeof systemMessage>[0],
    content: string,
    variant?: 'warning' | 'billing',
  ): void {
    this.state().addMessageToAgent(chatKey, systemMessage(prefix, content, this.deps.now(), variant));
  }

  private closeAgentSockets(agentId: string): void {
    for (const [key, socket] of [...this.sockets]) {
      if (!isChatKeyOfAgent(key, agentId)) continue;
      this.sockets.delete(key);
      this.pendingConnects.delete(key);
      socket.close();
    }
  }

  /** Connects every desk chat of the agent that has a turn running on the service. */
  private async reopenDeskChats(agentId: string): Promise<void> {
    if (this.reopening.has(agentId)) return;
    this.reopening.add(agentId);
    try {
      const rows = await this.deps.api.listChats(agentId);
      if (!this.sockets.has(agentId)) return;
      for (const row of rows) {
        if (row.live && row.running && isDeskSlug(row.session_slug)) void this.connectChat(chatKeyOf(agentId, row.session_slug));
      }
    } catch (error) {
      this.deps.log.warn(`${TAG} reopen running chats failed for ${agentId}:`, error);
    } finally {
      this.reopening.delete(agentId);
    }
  }

  /** Connects the active desk chat of every agent that is shown or already connected, and loads its history. */
  private openActiveDeskChats(): void {
    const state = this.state();
    for (const [agentId, chatKey] of Object.entries(state.activeChatByAgent)) {
      if (isMainChatKey(chatKey) || this.forgotten.has(chatKey)) continue;
      if (agentId !== state.activeAgentId && !this.sockets.has(agentId)) continue;
      if (!state.fetchedAgents.some((a) => a.id === agentId)) continue;
      void this.connectChat(chatKey);
    }
  }

  // -------------------------------------------------------------------------------- History

  /** Main chats and the desk chat an agent shows load their history; once read, this does nothing. */
  private loadHistoryIfShown(chatKey: string): void {
    const agentId = agentOfChatKey(chatKey);
    if (isMainChatKey(chatKey) || this.state().activeChatByAgent[agentId] === chatKey) void this.loadHistory(chatKey);
  }

  /**
   * Reads the newest page of a chat's history once per page and joins it with what the chat holds,
   * so a chat whose stored copy is empty, cut short or stale shows what the service keeps.
   */
  private async loadHistory(chatKey: string): Promise<void> {
    if (this.forgotten.has(chatKey) || this.historyLoaded.has(chatKey)) return;
    this.historyLoaded.add(chatKey);
    const agentId = agentOfChatKey(chatKey);
    const slug = sessionSlugOfChatKey(chatKey);
    let cursor: HistoryCursor | undefined;
    try {
      const rows = await this.deps.api.listChats(agentId);
      const row = rows.find((r) => r.live && r.session_slug === slug);
      if (!row || !this.isLive(chatKey) || this.histories.has(chatKey)) return;
      cursor = { conversation: row.conversation_id || row.id, before: null, loading: true, error: null };
      this.histories.set(chatKey, cursor);
      this.publishHistory();
      await this.readHistoryPage(chatKey, cursor, { latest: true });
      cursor.loading = false;
    } catch (error) {
      // The next connect tries again.
      if (cursor && this.histories.get(chatKey) === cursor) this.histories.delete(chatKey);
      this.historyLoaded.delete(chatKey);
      this.deps.log.warn(`${TAG} loading the history of ${chatKey} failed:`, error);
    }
    this.publishHistory();
  }

  /** Reads the page before the oldest one read and puts what the chat lacks in front. */
  loadOlderHistory = async (chatKey?: string): Promise<void> => {
    const key = chatKey ?? this.activeChatKey();
    const cursor = this.histories.get(key);
    if (!cursor || cursor.before === null || cursor.loading) return;
    cursor.loading = true;
    cursor.error = null;
    this.publishHistory();
    try {
      // A page of messages the chat already shows (its stored copy reaches further back) adds
      // nothing; the next one is read at once, so scrolling up always shows something new.
      for (let i = 0; i < HISTORY_PAGES_PER_LOAD && cursor.before !== null; i += 1) {
        if (await this.readHistoryPage(key, cursor, { beforeSeq: cursor.before, latest: true })) break;
      }
    } catch (error) {
      cursor.error = errorMessage(error) ?? 'unknown error';
      this.deps.log.warn(`${TAG} loading earlier messages of ${key} failed:`, error);
    } finally {
      cursor.loading = false;
      this.publishHistory();
    }
  };

  /** Reads one page into the chat; gives whether the chat gained messages. */
  private async readHistoryPage(chatKey: string, cursor: HistoryCursor, query: { beforeSeq?: number; latest: boolean }): Promise<boolean> {
    const entries = await this.deps.api.getHistory(agentOfChatKey(chatKey), cursor.conversation, {
      ...query,
      limit: HISTORY_PAGE,
      includeTools: true,
    });
    if (this.histories.get(chatKey) !== cursor || !this.isLive(chatKey)) return false;
    const seqs = entries.map((e) => e.seq);
    cursor.before = entries.length >= HISTORY_PAGE ? Math.min(...seqs) : null;
    // The greeting a new agent was asked for is this page's own instruction, never shown.
    const shown = entries.filter((e) => !(e.role === 'user' && isHiddenGreeting(e.content ?? '')));
    const page = historyToMessages(shown, this.deps.now());
    let added = false;
    this.state().updateMessages(chatKey, (list) => {
      const merged = mergeHistory(list, page);
      added = merged !== list;
      return merged;
    });
    return added;
  }

  private publishHistory(): void {
    const history: Record<string, HistoryView> = {};
    for (const [key, cursor] of this.histories) {
      history[key] = { hasOlder: cursor.before !== null, loading: cursor.loading, error: cursor.error };
    }
    this.patchView({ history });
  }

  private activeChatKey(): string {
    const state = this.state();
    return state.activeChatByAgent[state.activeAgentId] ?? state.activeAgentId;
  }

  // ------------------------------------------------------------------------------- Recovery

  /** After a connect: finish the turn the chat still waits for, and close replies left streaming. */
  private async recover(chatKey: string): Promise<void> {
    const record = this.record(chatKey);
    if (record.recovering) return;
    record.recovering = true;
    const agentId = agentOfChatKey(chatKey);
    const sessionSlug = sessionSlugOfChatKey(chatKey);
    try {
      if (this.state().agentThinking[chatKey]) {
        const latest = await this.deps.api.getLatestTurn(agentId, {
          conversationId: record.conversationId,
          sessionSlug,
          turnId: newestStreamingTurnId(this.messages(chatKey)),
        });
        if (latest) {
          const turnId = latest.turn_id ?? latest.result?.turn_id;
          if (!(turnId && record.seenTurns.includes(turnId)) && this.state().agentThinking[chatKey] && this.isLive(chatKey)) {
            this.applyLatest(chatKey, latest, turnId);
          }
        }
      }
      await this.sweepBubbles(chatKey, agentId, sessionSlug);
    } catch (error) {
      this.deps.log.warn(`${TAG} post-connect recovery failed for ${chatKey}:`, error);
    } finally {
      record.recovering = false;
    }
  }

  private isLive(chatKey: string): boolean {
    return this.running && !this.forgotten.has(chatKey);
  }

  private applyLatest(chatKey: string, latest: LatestTurn, turnId: string | undefined): void {
    const result = latest.result ?? {};
    const frame: RawFrame = { ...result, type: 'turn_result' };
    if (turnId && !result.turn_id) frame.turn_id = turnId;
    applyFrame(this.frameEnv, chatKey, frame);
  }

  private messages(chatKey: string): readonly ChatMessage[] {
    return this.state().agentMessages[chatKey] ?? [];
  }

  private async sweepBubbles(chatKey: string, agentId: string, sessionSlug: string): Promise<void> {
    const streaming = this.messages(chatKey).filter((m) => m.role === 'assistant' && m.streaming);
    const candidates: ChatMessage[] = [];
    for (const message of streaming) {
      if (!message.turnId) {
        candidates.push(message);
        continue;
      }
      let latest: LatestTurn | null;
      try {
        latest = await this.deps.api.getLatestTurn(agentId, { turnId: message.turnId, sessionSlug });
      } catch (error) {
        this.deps.log.warn(`${TAG} bubble sweep: buffer read failed for ${chatKey}:`, error);
        continue;
      }
      const turnId = latest?.turn_id ?? latest?.result?.turn_id;
      if (latest && turnId === message.turnId) {
        if (this.isLive(chatKey)) this.applyLatest(chatKey, latest, turnId);
      } else {
        candidates.push(message);
      }
    }
    if (candidates.length === 0) return;
    let running: string | null;
    try {
      const sessions = await this.deps.api.listSessions(agentId);
      running = sessions.find((s) => s.slug === sessionSlug)?.running?.turn_id ?? null;
    } catch (error) {
      this.deps.log.warn(`${TAG} bubble sweep: sessions read failed for ${chatKey}:`, error);
      return;
    }
    if (!this.isLive(chatKey)) return;
    for (const candidate of candidates) {
      const now = this.messages(chatKey).find((m) => m.id === candidate.id);
      if (!now?.streaming) continue;
      const stale = candidate.turnId ? candidate.turnId !== running : running === null;
      if (stale) finalizeMessage(this.frameEnv, chatKey, candidate.id, { settleTools: true });
    }
  }

  // ------------------------------------------------------------------------------- Watchdog

  private watchdogFired(chatKey: string): void {
    const state = this.state();
    const record = this.record(chatKey);
    const verdict = watchdogVerdict({
      now: this.deps.now(),
      thinking: state.agentThinking[chatKey] === true,
      reconnecting: this.sockets.get(chatKey)?.isReconnecting === true,
      hasPendingPermissions: Object.keys(state.agentPendingPermissions[chatKey] ?? {}).length > 0,
      hasRunningTool: this.messages(chatKey).some((m) => m.toolCalls?.some((c) => c.status === 'running')),
      toolSince: this.watchdogs.toolSince(chatKey),
      answeredAt: record.answered?.at ?? null,
    });
    if (verdict.action === 'forget') {
      this.watchdogs.stop(chatKey);
      return;
    }
    if (verdict.action === 'postpone') {
      if (verdict.toolSince !== undefined) this.watchdogs.setToolSince(chatKey, verdict.toolSince);
      this.watchdogs.postpone(chatKey);
      return;
    }
    if (verdict.forgetMarker) record.answered = undefined;
    this.watchdogs.stop(chatKey);
    state.setThinking(chatKey, false);
    removeRetryNotices(this.frameEnv, chatKey);
    const agentId = agentOfChatKey(chatKey);
    const name = state.fetchedAgents.find((a) => a.id === agentId)?.name || 'The agent';
    this.addSystem(
      chatKey,
      'timeout',
      `${name} stopped responding. It may still be working, so send another message to check in.`,
      'warning',
    );
    this.signal(chatKey, 'forceScrollCounter');
  }

  // ----------------------------------------------------------------------- Roster and polling

  private async readEntries(rows: readonly AgentRow[]): Promise<AgentRecord[]> {
    return Promise.all(
      rows.map(async (row) => {
        let config: AgentConfigDoc | undefined;
        try {
          config = await this.deps.api.getAgentConfig(row.slug);
        } catch {
          // Without its configuration the agent is still listed, named after its slug.
          config = undefined;
        }
        return agentFromApi(row, config);
      }),
    );
  }

  /**
   * Runs `work` with a set that collects the agents removed while it runs, so nothing it read
   * before a deletion can put the agent back.
   */
  private async whileTrackingDeletions<T>(work: (deleted: ReadonlySet<string>) => Promise<T>): Promise<T> {
    const deleted = new Set<string>();
    this.deletionSets.add(deleted);
    try {
      return await work(deleted);
    } finally {
      this.deletionSets.delete(deleted);
    }
  }

  /** The roster entries of the listed agents (`rows`, else a fresh list), leaving out any agent deleted meanwhile. */
  private readRoster(rows?: AgentRow[] | null): Promise<AgentRecord[]> {
    return this.whileTrackingDeletions(async (deleted) => {
      const entries = await this.readEntries(rows ?? (await this.deps.api.listAgents()));
      return entries.filter((e) => !deleted.has(e.id));
    });
  }

  /** Reads the whole roster, as at mount. */
  async loadRoster(): Promise<void> {
    try {
      const entries = await this.readRoster(this.deps.takeStartRows?.());
      if (!this.running) return;
      this.state().setFetchedAgents(entries);
      benchMark('roster-listed', { agents: entries.length });
      const active = this.state().activeAgentId;
      if (active) void this.connectChat(active);
      this.openActiveDeskChats();
    } catch (error) {
      this.deps.log.warn(`${TAG} roster fetch failed:`, error);
    }
  }

  /** One round of the 3-second poll. */
  async pollRound(): Promise<void> {
    if (!this.deps.gatewayOk()) return;
    await this.whileTrackingDeletions((deleted) => this.pollRoundTracked(deleted));
  }

  private async pollRoundTracked(deleted: ReadonlySet<string>): Promise<void> {
    const before = new Set(this.state().fetchedAgents.map((a) => a.slug));
    let answered: AgentRow[];
    let auth: AuthStateAnswer;
    try {
      [answered, auth] = await Promise.all([this.deps.api.listAgents(), this.deps.api.getAuthState()]);
    } catch {
      return;
    }
    if (!this.running) return;
    // An agent deleted while the round ran is gone, whatever the answer says.
    const current = () => answered.filter((r) => !deleted.has(r.slug));

    const listed = new Set(answered.map((r) => r.slug));
    for (const slug of before) if (!listed.has(slug)) this.removeAgentLocally(slug);

    const known = () => new Set(this.state().fetchedAgents.map((a) => a.slug));
    const newcomers = current().filter((r) => !before.has(r.slug) && !known().has(r.slug));
    if (newcomers.length > 0) {
      const entries = await this.readEntries(newcomers);
      const now = known();
      const fresh = entries.filter((e) => !now.has(e.id) && !deleted.has(e.id));
      if (fresh.length > 0 && this.running) this.state().setFetchedAgents([...this.state().fetchedAgents, ...fresh]);
    }
    if (!this.running) return;

    const rows = current();
    const store = this.state();
    for (const row of rows) if (typeof row.engine === 'string' && row.engine) store.setAgentEngine(row.slug, row.engine);

    const statuses = changedStatusRecords(this.view.statuses, rows);
    if (statuses) this.patchView({ statuses });

    store.syncAgentNotify(
      rows.map((row) => ({
        slug: row.slug,
        hasPendingPermission: row.has_pending_permission === true,
        completionSeq: typeof row.completion_seq === 'number' ? row.completion_seq : 0,
        busy: row.busy === true,
      })),
    );
    // What the agent on screen finished meanwhile has been seen: leaving it later must not mark
    // it unread. A room in the main area hides the agent's chat, so it counts only without one.
    const shown = this.state();
    if (shown.activeRoomId === null && shown.agentNotify[shown.activeAgentId]) shown.setActiveAgent(shown.activeAgentId);

    this.deps.deployment.getState().update(auth);
    this.patchView({
      authSignedOut: auth.auth_state === 'signed_out',
      authMessage: typeof auth.message === 'string' ? auth.message : null,
    });

    this.updateRosterEntries(rows);
    await this.readActiveEnabled(rows);
    this.reviveActiveAgent();
  }

  private updateRosterEntries(rows: readonly AgentRow[]): void {
    const bySlug = new Map(rows.map((r) => [r.slug, r]));
    const current = this.state().fetchedAgents;
    let changed = false;
    const next = current.map((agent) => {
      const row = bySlug.get(agent.slug);
      if (!row) return agent;
      const hidden = row.hidden === true;
      if (agent.status === row.status && agent.hidden === hidden) return agent;
      changed = true;
      return { ...agent, status: row.status, hidden };
    });
    if (changed) this.state().setFetchedAgents(next);
  }

  private async readActiveEnabled(rows: readonly AgentRow[]): Promise<void> {
    const active = this.state().activeAgentId;
    const row = rows.find((r) => r.slug === active);
    if (!row || row.status === 'running') {
      this.patchView({ enabled: null });
      return;
    }
    try {
      const config = await this.deps.api.getAgentConfig(active);
      if (this.state().activeAgentId === active) this.patchView({ enabled: enabledFlagOf(config) });
    } catch {
      // The flag stays as it was; the next round reads it again.
    }
  }

  /** The service runs an agent whose socket gave up as not running: connect it again. */
  private reviveActiveAgent(): void {
    const agentId = this.state().activeAgentId;
    if (!agentId || this.view.statuses[agentId]?.status !== 'running' || !this.view.notRunning[agentId]) return;
    const main = this.sockets.get(agentId);
    if (main && (main.connected || main.connecting)) return;
    if (main) {
      this.sockets.delete(agentId);
      this.pendingConnects.delete(agentId);
      main.close();
    }
    void this.connectChat(agentId);
    for (const [key, socket] of [...this.sockets]) {
      if (isMainChatKey(key) || !isChatKeyOfAgent(key, agentId) || socket.connected || socket.connecting) continue;
      this.sockets.delete(key);
      this.pendingConnects.delete(key);
      socket.close();
    }
    const desk = this.state().activeChatByAgent[agentId];
    if (desk && !isMainChatKey(desk)) void this.connectChat(desk);
  }

  private removeAgentLocally(agentId: string): void {
    for (const set of this.deletionSets) set.add(agentId);
    this.closeAgentSockets(agentId);
    for (const key of [...this.records.keys()]) {
      if (isChatKeyOfAgent(key, agentId)) {
        this.records.delete(key);
        this.watchdogs.stop(key);
      }
    }
    for (const key of [...this.histories.keys()]) if (isChatKeyOfAgent(key, agentId)) this.histories.delete(key);
    const store = this.state();
    const wasActive = store.activeAgentId === agentId;
    store.setFetchedAgents(store.fetchedAgents.filter((a) => a.id !== agentId));
    store.setAgentOrder(this.state().agentOrder.filter((id) => id !== agentId));
    this.state().evictAgent(agentId);
    this.patchAgent(agentId, { connected: false, connecting: false, notRunning: false });
    this.setAgentFlag('disabled', agentId, false);
    const left = this.state().fetchedAgents;
    if (left.length === 0) {
      this.deps.reloadPage();
      return;
    }
    if (wasActive) {
      this.state().setActiveAgent(left[0].id);
      void this.connectChat(left[0].id);
    }
  }

  // --------------------------------------------------------------------------------- Actions

  private openProviderSettings(): void {
    const store = this.state();
    store.setSettingsIntent({ tab: 'providers' });
    store.setSettingsOpen(true);
  }

  private cloudSignIn(): boolean {
    const d = this.deps.deployment.getState();
    return d.authMode === 'openrouter' || (d.deployment === 'hosted' && d.cloudClaudeLogin);
  }

  handleClaudeLogin = async (): Promise<boolean> => {
    if (this.cloudSignIn()) {
      this.openProviderSettings();
      return false;
    }
    if (this.view.signingIn) return false;
    this.patchView({ signingIn: true });
    try {
      const result = await this.deps.api.claudeLogin();
      if (result.ok) {
        this.patchView({ authSignedOut: false, authMessage: null });
        return true;
      }
      this.patchView({ authMessage: result.error || 'Sign in failed. Please try again.' });
      return false;
    } catch (error) {
      this.patchView({ authMessage: errorMessage(error) ?? 'Sign in failed. Please try again.' });
      return false;
    } finally {
      this.patchView({ signingIn: false });
    }
  };

  handleSend = async (
    rawText: string,
    agentId: string,
    attachments?: readonly SendAttachment[],
    chatKey?: string,
  ): Promise<boolean> => {
    const text = rawText.trim();
    const store = this.state();
    const key = chatKey && isChatKeyOfAgent(chatKey, agentId) ? chatKey : (store.activeChatByAgent[agentId] ?? agentId);
    const command = text.toLowerCase();
    const now = () => this.deps.now();
    const attention = (k: string) => this.signal(k, 'attentionScrollCounter');

    if (command === '/login') {
      const deployment = this.deps.deployment.getState();
      if (this.cloudSignIn()) {
        this.openProviderSettings();
        return true;
      }
      if (deployment.deployment !== 'hosted') {
        const engine = store.agentEngine[agentId];
        if (engine === 'codex' || engine === 'gemini') {
          this.openProviderSettings();
          return true;
        }
        store.addMessageToAgent(key, { id: messageId('user', now()), role: 'user', content: '/login', timestamp: new Date(now()) });
        this.addSystem(key, 'sys_login', 'Opening your browser to sign in to Claude. Waiting for sign in (up to 2 min)…');
        attention(key);
        const ok = await this.handleClaudeLogin();
        this.addSystem(
          key,
          'sys_login_done',
          ok ? 'Signed in to Claude. Your next message will go through.' : 'Claude sign in did not complete. Type /login to try again.',
        );
        attention(key);
        return true;
      }
    }

    if (command === '/new' || command === '/reset') {
      attention(store.newChat(agentId));
      return true;
    }

    if (this.forgotten.has(key)) return false;
    let socket = this.sockets.get(key);
    if (!isMainChatKey(key) && !socket?.connected) socket = (await this.ensureConnected(key)) ?? undefined;
    if (this.forgotten.has(key)) return false;
    if (!socket?.connected) {
      this.deps.log.warn(`${TAG} handleSend: agent not connected`);
      return false;
    }

    if (command === '/verbose' || command === '/streaming') {
      const verbose = command === '/verbose';
      const on = verbose ? !store.verbose : !this.state().streaming;
      if (verbose) store.setVerbose(on);
      else store.setStreaming(on);
      store.addMessageToAgent(key, { id: messageId('user', now()), role: 'user', content: command, timestamp: new Date(now()) });
      this.addSystem(
        key,
        verbose ? 'sys_verbose' : 'sys_streaming',
        `${verbose ? 'Work groups' : 'Live text'} ${on ? 'on' : 'off'}`,
      );
      attention(key);
      return true;
    }

    const record = this.record(key);
    const sessionSlug = sessionSlugOfChatKey(key);
    if (record.pendingRestart) await record.pendingRestart;
    if (record.restartDeferred) {
      try {
        await this.deps.api.restartSession(agentId, sessionSlug);
        record.restartDeferred = false;
      } catch {
        this.deps.log.warn(`${TAG} deferred restartSession failed; sending anyway`);
      }
    }

    if (this.forgotten.has(key)) return false;

    record.lastSent = text;
    const message: ChatMessage = { id: messageId('user', now()), role: 'user', content: text, timestamp: new Date(now()) };
    if (attachments && attachments.length > 0) message.attachments = [...attachments];
    this.state().addMessageToAgent(key, message);
    attention(key);
    this.state().setThinking(key, true);
    if (record.answered) record.answered.superseded = true;
    this.watchdogs.start(key);

    // The connection may have dropped, or the socket been replaced, while the restart was awaited:
    // what goes out goes on the chat's socket as it is now, and a skipped send is a failed one.
    const current = this.sockets.get(key);
    let failure: string | undefined;
    try {
      const sent =
        current?.connected === true &&
        current.send(
          text,
          isMainChatKey(key) ? undefined : sessionSlug,
          attachments?.map((a) => ({ inbox: a.filepath || a.filename, filename: a.filename, mime_type: a.type })),
        );
      if (!sent) failure = 'the connection to the agent dropped. Send it again once it’s back.';
    } catch (error) {
      failure = errorMessage(error) ?? 'unknown error';
    }
    if (failure === undefined) return true;
    this.watchdogs.stop(key);
    removeRetryNotices(this.frameEnv, key);
    this.addSystem(key, 'send_err', `Failed to send: ${failure}`, 'warning');
    this.state().setThinking(key, false);
    return false;
  };

  private sendHiddenGreeting(agentId: string, locale: string = getUserLocale()): void {
    const socket = this.sockets.get(agentId);
    if (!socket?.connected) {
      this.deps.log.warn(`${TAG} sendHiddenGreeting: socket not connected`);
      return;
    }
    this.state().setThinking(agentId, true);
    this.signal(agentId, 'forceScrollCounter');
    this.watchdogs.start(agentId);
    try {
      if (!socket.send(hiddenGreetingText(locale))) throw new Error('not connected');
    } catch (error) {
      this.watchdogs.stop(agentId);
      this.state().setThinking(agentId, false);
      this.deps.log.warn(`${TAG} sendHiddenGreeting failed:`, error);
    }
  }

  handleStop = (): void => {
    const store = this.state();
    const agentId = store.activeAgentId;
    if (!agentId) return;
    const key = store.activeChatByAgent[agentId] ?? agentId;
    store.setThinking(key, false);
    this.watchdogs.stop(key);
    removeRetryNotices(this.frameEnv, key);
    const sessionSlug = sessionSlugOfChatKey(key);
    this.deps.api
      .cancelTurn(agentId, { turnId: newestStreamingTurnId(this.messages(key)) ?? null, sessionSlug })
      .catch((error: unknown) => this.deps.log.warn(`${TAG} cancelTurn failed for ${key}:`, error));
    for (const m of this.messages(key).filter((m) => m.role === 'assistant' && m.streaming)) {
      finalizeMessage(this.frameEnv, key, m.id, { settleTools: false });
    }
    const lastSent = this.records.get(key)?.lastSent;
    if (lastSent) {
      this.state().setDraft(key, lastSent);
      if (this.state().activeAgentId === agentId) this.patchView({ restoreText: lastSent });
    }
    this.addSystem(key, 'stopped', 'Generation stopped — message restored to input.');
  };

  handleRestoreConsumed = (): void => {
    this.patchView({ restoreText: null });
  };

  clearChat = (): void => {
    const store = this.state();
    const agentId = store.activeAgentId;
    if (!agentId) return;
    const key = store.activeChatByAgent[agentId] ?? agentId;
    for (const m of this.messages(key)) {
      for (const a of m.attachments ?? []) {
        if (!a.previewUrl?.startsWith('blob:')) continue;
        try {
          this.deps.revokeObjectUrl(a.previewUrl);
        } catch {
          // An address that cannot be revoked is already gone.
        }
      }
    }
    store.updateMessages(key, () => [
      systemMessage('newsession', 'New session started — previous context cleared', this.deps.now()),
    ]);
    // The new session's history starts empty; the old one is no longer this chat's.
    this.histories.delete(key);
    this.historyLoaded.add(key);
    this.publishHistory();
    const record = this.record(key);
    record.conversationId = undefined;
    record.pendingRestart = this.deps.api.restartSession(agentId, sessionSlugOfChatKey(key)).catch(() => {
      record.restartDeferred = true;
      this.deps.log.warn(`${TAG} restartSession failed; deferring to next send`);
    });
  };

  handleSwitchAgent = (agentId: string): void => {
    this.state().setActiveAgent(agentId);
    void this.connectChat(agentId);
  };

  handleStartAgent = async (slug: string, start?: StartOperation): Promise<void> => {
    try {
      await (start ?? ((s: string) => this.deps.api.startAgent(s)))(slug);
      this.setRosterStatus(slug, 'running');
      this.setAgentFlag('notRunning', slug, false);
      this.closeAgentSockets(slug);
      await this.connectChat(slug);
      const desk = this.state().activeChatByAgent[slug];
      if (desk && !isMainChatKey(desk)) void this.connectChat(desk);
    } catch (error) {
      this.deps.log.warn(`${TAG} startAgent failed:`, error);
      // The start-up card shows why under its button.
      throw error;
    }
  };

  private setRosterStatus(slug: string, status: string): void {
    const list = this.state().fetchedAgents;
    if (!list.some((a) => a.id === slug && a.status !== status)) return;
    this.state().setFetchedAgents(list.map((a) => (a.id === slug ? { ...a, status } : a)));
  }

  handleEmergencyStop = async (slug: string): Promise<void> => {
    await this.deps.api.disableAgent(slug);
    this.setAgentFlag('disabled', slug, true);
    this.closeAgentSockets(slug);
    this.patchAgent(slug, { connected: false, connecting: false, notRunning: true });
    this.patchView({ statuses: { ...this.view.statuses, [slug]: { status: 'stopped', supervisor: 'ok', restartCount: 0 } } });
    this.setRosterStatus(slug, 'stopped');
  };

  handleReEnable = async (slug: string): Promise<void> => {
    // The agent stays disabled until the service has enabled it, so a refusal changes nothing.
    await this.handleStartAgent(slug, async (s) => {
      await this.deps.api.enableAgent(s);
      this.setAgentFlag('disabled', s, false);
      if (this.view.enabled === false) this.patchView({ enabled: null });
    });
  };

  handleCreateAgent = async (input: CreateAgentInput): Promise<CreateAgentResult> => {
    const result = await this.deps.createAndStartAgent(input);
    let config: AgentConfigDoc | undefined;
    try {
      config = await this.deps.api.getAgentConfig(result.slug);
    } catch {
      config = undefined;
    }
    const entry = agentFromApi(
      { slug: result.slug, status: result.started ? 'running' : 'stopped', directory: result.directory },
      config,
    );
    const list = this.state().fetchedAgents;
    const at = list.findIndex((a) => a.id === entry.id);
    this.state().setFetchedAgents(at < 0 ? [...list, entry] : list.map((a, i) => (i === at ? entry : a)));
    this.state().setActiveAgent(entry.id);
    if (result.started) {
      pendingGreetings.add(entry.id);
      void this.connectChat(entry.id);
    } else {
      try {
        this.state().setFetchedAgents(await this.readRoster());
      } catch (error) {
        this.deps.log.warn(`${TAG} roster refetch after partial create failed:`, error);
      }
    }
    return result;
  };

  handleDeleteAgent = async (slug: string, options?: DeleteAgentOptions): Promise<DeleteAgentAnswer | null> => {
    let answer: DeleteAgentAnswer | null = null;
    try {
      answer = await this.deps.api.deleteAgent(slug, options);
    } catch (error) {
      // Already gone on the service: dropping it here is all that is left to do.
      if (!isNotFoundError(error)) throw error;
    }
    this.removeAgentLocally(slug);
    return answer;
  };

  deleteChat = async (agentId: string, row: ChatRow): Promise<void> => {
    await this.deps.api.deleteChat(agentId, row.id);
    if (!row.live || !isDeskSlug(row.session_slug)) return;
    const key = chatKeyOf(agentId, row.session_slug);
    this.forgotten.add(key);
    const socket = this.sockets.get(key);
    this.sockets.delete(key);
    this.pendingConnects.delete(key);
    socket?.close();
    this.records.delete(key);
    this.historyLoaded.delete(key);
    this.histories.delete(key);
    this.watchdogs.stop(key);
    this.state().forgetChat(key);
  };
}
