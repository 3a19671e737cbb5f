// The interface's one store for everything conversational. Plain code (sockets,
// bridge events) calls its actions through `useChatStore.getState()`; views
// read it through narrow selectors.

import { create } from 'zustand';
import { persist, type PersistStorage, type StorageValue } from 'zustand/middleware';
import { createQuotaSafeStorage } from '../../foundation/storage/quotaSafeStorage';
import { codePointOffsetToIndex, smartAppend, stripLoadSentinels } from '../timeline/text';
import type { ChatMessage, ToolCall } from '../timeline/types';
import { parseClaudeModel } from './claudeModel';
import {
  agentOfChatKey,
  chatKeyOf,
  isChatKeyOfAgent,
  isMainChatKey,
  mintDeskSlug,
  type RandomBytes,
} from './chatKeys';
import {
  CHAT_STORE_FALLBACKS,
  CHAT_STORE_KEY,
  CHAT_STORE_MAX_CHARS,
  CHAT_STORE_VERSION,
  createChatPartializer,
  fitChatState,
  mergeStoredChatState,
  migrateChatState,
  type ChatPartializer,
  type PersistedChatState,
} from './persistence';
import { EMPTY_ROOM_TURNS, roomTurnOf, sameTurns, withTurn, withoutSpeaker } from './roomTurns';
import type { AgentNotify, ChatData, ChatState, RoomMessage, StagedFile } from './types';
import { syncRoomsPatch } from './syncRooms';
import {
  createWriteBatcher,
  globalTimers,
  type BatcherTimers,
  type PendingWrite,
  type WriteBatcher,
} from './writeBatcher';

// ---------------------------------------------------------------------------------------------
// Shared empty values: selectors return these so a view comparing by identity does not redraw.

export const EMPTY_MESSAGES: readonly ChatMessage[] = Object.freeze([] as ChatMessage[]);
export const EMPTY_STAGED: readonly StagedFile[] = Object.freeze([] as StagedFile[]);
export const EMPTY_TOOL_CALLS: readonly ToolCall[] = Object.freeze([] as ToolCall[]);
export const EMPTY_TRANSCRIPT: readonly RoomMessage[] = Object.freeze([] as RoomMessage[]);
export const EMPTY_PENDING: Readonly<Record<string, never>> = Object.freeze({});

const MAX_RAN_MODELS = 12;
const MAX_EARLY_STEERS = 50;
const BATCH_MS = 50;

// ---------------------------------------------------------------------------------------------
// What the store takes from its surroundings; tests replace it.

export interface ChatStoreEnv {
  randomBytes?: RandomBytes;
  now: () => number;
  timers: BatcherTimers;
  revokeObjectUrl: (url: string) => void;
  createObjectUrl: (file: File) => string | undefined;
}

const defaultEnv = (): ChatStoreEnv => ({
  randomBytes: undefined,
  now: () => Date.now(),
  timers: globalTimers,
  revokeObjectUrl: (url) => {
    if (typeof URL.revokeObjectURL === 'function') URL.revokeObjectURL(url);
  },
  createObjectUrl: (file) => (typeof URL.createObjectURL === 'function' ? URL.createObjectURL(file) : undefined),
});

let env: ChatStoreEnv = defaultEnv();

export function setChatStoreEnv(patch: Partial<ChatStoreEnv>): void {
  env = { ...env, ...patch };
}

function revoke(url: string | undefined): void {
  if (!url) return;
  try {
    env.revokeObjectUrl(url);
  } catch {
    // A URL that cannot be revoked is already gone; the action goes on.
  }
}

// ---------------------------------------------------------------------------------------------
// Initial state

export function initialChatData(): ChatData {
  return {
    agentMessages: {},
    activeAgentId: '',
    agentThinking: {},
    agentOrder: [],
    agentOverrides: {},
    settingsOpen: false,
    settingsLastTab: 'providers',
    settingsIntent: null,
    agentDrafts: {},
    agentStaged: {},
    verbose: true,
    streaming: true,
    appearance: 'system',
    devMode: false,
    sessionColumnCollapsed: false,
    activeSessionSlug: null,
    sessionGroupFolded: {},
    activeArchivedChat: null,
    activeChatByAgent: {},
    agentPendingPermissions: {},
    agentNotify: {},
    agentSeenCompletion: {},
    agentPendingLimitFallbacks: {},
    agentPermissionMode: {},
    agentEngine: {},
    agentModel: {},
    agentRanModels: {},
    agentEffort: {},
    fetchedAgents: [],
    rooms: {},
    roomTabs: [],
    roomTranscripts: {},
    roomLive: {},
    activeRoomId: null,
    roomSpeakers: {},
    roomPendingPermissions: {},
    roomLimitNotices: {},
    roomDismissed: {},
    roomActivity: {},
    roomSeenActivity: {},
    roomsSynced: false,
    groups: [],
    groupsLoaded: false,
  };
}

// ---------------------------------------------------------------------------------------------
// Plain helpers

export function activeChatKeyFor(state: Pick<ChatData, 'activeChatByAgent'>, agentId: string): string {
  return state.activeChatByAgent[agentId] ?? agentId;
}

export function selectActiveChatKey(state: Pick<ChatData, 'activeChatByAgent' | 'activeAgentId'>): string {
  return activeChatKeyFor(state, state.activeAgentId);
}

export function messagesOf(state: Pick<ChatData, 'agentMessages'>, chatKey: string): readonly ChatMessage[] {
  return state.agentMessages[chatKey] ?? EMPTY_MESSAGES;
}

export function stagedOf(state: Pick<ChatData, 'agentStaged'>, chatKey: string): readonly StagedFile[] {
  return state.agentStaged[chatKey] ?? EMPTY_STAGED;
}

export function transcriptOf(state: Pick<ChatData, 'roomTranscripts'>, roomId: string): readonly RoomMessage[] {
  return state.roomTranscripts[roomId] ?? EMPTY_TRANSCRIPT;
}

export function isChatEmpty(state: Pick<ChatData, 'agentThinking' | 'agentMessages'>, chatKey: string): boolean {
  if (state.agentThinking[chatKey]) return false;
  return !messagesOf(state, chatKey).some((m) => m.role === 'user' || m.role === 'assistant');
}

export function roomHasUnread(
  roomActivity: Readonly<Record<string, number>>,
  roomSeenActivity: Readonly<Record<string, number>>,
  roomId: string,
): boolean {
  const activity = roomActivity[roomId];
  if (activity === undefined) return false;
  const seen = roomSeenActivity[roomId];
  return seen !== undefined && activity > seen;
}

/**
 * Folds every chat's permission questions and thinking flags into the per-agent attention map. The
 * main chat counts too: the service's flags arrive with the 3-second roster poll, so without the
 * chat's own state a short turn, or a question asked just now, would read as idle.
 */
export function agentNotifyWithChats(
  agentNotify: Readonly<Record<string, AgentNotify>>,
  agentPendingPermissions: ChatData['agentPendingPermissions'],
  agentThinking: ChatData['agentThinking'],
): Readonly<Record<string, AgentNotify>> {
  const asking = new Set<string>();
  const busy = new Set<string>();
  for (const [key, requests] of Object.entries(agentPendingPermissions)) {
    if (Object.keys(requests).length > 0) asking.add(agentOfChatKey(key));
  }
  for (const [key, thinking] of Object.entries(agentThinking)) {
    if (thinking) busy.add(agentOfChatKey(key));
  }
  let result: Record<string, AgentNotify> | null = null;
  for (const agentId of new Set([...asking, ...busy])) {
    const service = agentNotify[agentId];
    const merged: AgentNotify = {
      hasPendingPermission: (service?.hasPendingPermission ?? false) || asking.has(agentId),
      busy: (service?.busy ?? false) || busy.has(agentId),
      completionSeq: service?.completionSeq ?? 0,
    };
    if (
      service &&
      service.hasPendingPermission === merged.hasPendingPermission &&
      service.busy === merged.busy &&
      service.completionSeq === merged.completionSeq
    ) {
      continue;
    }
    result ??= { ...agentNotify };
    result[agentId] = merged;
  }
  return result ?? agentNotify;
}

// ---------------------------------------------------------------------------------------------
// Small immutable helpers

function without<T>(map: Readonly<Record<string, T>>, key: string): Record<string, T> {
  const { [key]: _gone, ...rest } = map;
  return rest;
}

/** The map without the keys chosen by `drop`, or the very same map when none is dropped. */
function dropKeys<T>(map: Record<string, T>, drop: (key: string) => boolean): Record<string, T> {
  const keys = Object.keys(map).filter(drop);
  if (keys.length === 0) return map;
  const next = { ...map };
  for (const key of keys) delete next[key];
  return next;
}

function sameRecord(a: object, b: object): boolean {
  const ak = Object.keys(a);
  const bk = Object.keys(b);
  return ak.length === bk.length && ak.every((k) => Object.is((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
}

function jsonEqual(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

function revokeChatUrls(state: ChatData, chatKey: string): void {
  for (const message of state.agentMessages[chatKey] ?? []) {
    for (const attachment of message.attachments ?? []) {
      if (attachment.previewUrl?.startsWith('blob:')) revoke(attachment.previewUrl);
    }
  }
  for (const staged of state.agentStaged[chatKey] ?? []) revoke(staged.url);
}

function noteModel(list: readonly string[] | undefined, model: string): string[] | null {
  const current = list ?? [];
  if (current[0] === model) return null;
  return [model, ...current.filter((m) => m !== model)].slice(0, MAX_RAN_MODELS);
}

/** Makes a room the one on screen and marks what it did as seen; null when it already is. */
function activeRoomPatch(s: ChatData, roomId: string | null): Partial<ChatData> | null {
  if (s.activeRoomId === roomId) return null;
  const patch: Partial<ChatData> = { activeRoomId: roomId };
  if (roomId !== null) {
    const activity = s.roomActivity[roomId];
    if (activity !== undefined && s.roomSeenActivity[roomId] !== activity) {
      patch.roomSeenActivity = { ...s.roomSeenActivity, [roomId]: activity };
    }
    patch.activeSessionSlug = null;
    patch.activeArchivedChat = null;
  }
  return patch;
}

// ---------------------------------------------------------------------------------------------
// Early steer states: the service may confirm a steer before its message is in the chat.

const earlySteers = new Map<string, string>();
const earlySteerKey = (chatKey: string, steerId: string) => `${chatKey}\u0000${steerId}`;

export function forgetEarlySteerState(chatKey: string, steerId: string): void {
  earlySteers.delete(earlySteerKey(chatKey, steerId));
}

let stagedCounter = 0;

// ---------------------------------------------------------------------------------------------
// Write batchers: created with the store, timed through the current environment.

const batcherTimers: BatcherTimers = {
  set: (callback, ms) => env.timers.set(callback, ms),
  clear: (handle) => env.timers.clear(handle),
};
let streamingBatcher: WriteBatcher;
let previewBatcher: WriteBatcher;

export function flushStreamingBatcher(): void {
  streamingBatcher.flush();
}

export function flushStreamPreviewBatcher(): void {
  previewBatcher.flush();
}

export function peekStreamPreview(messageId: string): string | undefined {
  return previewBatcher.peek(messageId);
}

/** Content first, so a preview never lands on a message whose text is still pending. */
function flushAll(): void {
  streamingBatcher.flush();
  previewBatcher.flush();
}

// ---------------------------------------------------------------------------------------------
// Storage

// Until the stored copy has been read, a write would replace the user's history with defaults.
let storedCopyRead = false;
// Every store change passes through the partializer; when none of the persisted fields changed it
// hands back the previous copy, and the storage below skips the write.
let partializer: ChatPartializer = createChatPartializer();

interface ChatStorage extends PersistStorage<PersistedChatState> {
  /** Writes `copy` at once; `regular` is the copy the change detection counts as written. */
  writeNow: (copy: PersistedChatState, regular: PersistedChatState) => void;
}

function chatStorage(): ChatStorage {
  const inner = createQuotaSafeStorage<PersistedChatState>(
    () => globalThis.localStorage,
    CHAT_STORE_FALLBACKS,
    { maxChars: CHAT_STORE_MAX_CHARS, fit: fitChatState },
  );
  let lastWritten: PersistedChatState | null = null;
  return {
    getItem: (name) => inner.getItem(name),
    setItem: (name, value: StorageValue<PersistedChatState>) => {
      if (!storedCopyRead || value.state === lastWritten) return;
      lastWritten = value.state;
      inner.setItem(name, value);
    },
    removeItem: (name) => inner.removeItem(name),
    writeNow: (copy, regular) => {
      if (!storedCopyRead) return;
      inner.setItem(CHAT_STORE_KEY, { state: copy, version: CHAT_STORE_VERSION });
      lastWritten = regular;
    },
  };
}

const silentStorage: ChatStorage = {
  getItem: () => null,
  setItem: () => {},
  removeItem: () => {},
  writeNow: () => {},
};

let storage: ChatStorage = chatStorage();

// ---------------------------------------------------------------------------------------------
// The store

type Patch = Partial<ChatData> | null;

export const useChatStore = create<ChatState>()(
  persist(
    (set, get) => {
      /** Applies a patch, or nothing at all when the rule found nothing to change. */
      const change = (rule: (state: ChatState) => Patch) => {
        const patch = rule(get());
        if (patch) set(patch);
      };

      const applyWrites = (field: 'content' | 'streamPreview') => (writes: ReadonlyMap<string, PendingWrite>) =>
        change((s) => {
          let agentMessages: ChatData['agentMessages'] | null = null;
          for (const [messageId, { chatKey, value }] of writes) {
            const list: ChatMessage[] | undefined = (agentMessages ?? s.agentMessages)[chatKey];
            if (!list) continue;
            const at = list.findIndex((m) => m.id === messageId);
            if (at < 0 || list[at][field] === value) continue;
            const next = [...list];
            next[at] = { ...list[at], [field]: value };
            agentMessages ??= { ...s.agentMessages };
            agentMessages[chatKey] = next;
          }
          return agentMessages ? { agentMessages } : null;
        });

      streamingBatcher = createWriteBatcher(applyWrites('content'), BATCH_MS, batcherTimers);
      previewBatcher = createWriteBatcher(applyWrites('streamPreview'), BATCH_MS, batcherTimers);

      const setIn = <K extends keyof ChatData>(field: K, key: string, value: ChatData[K] extends Record<string, infer V> ? V : never) =>
        change((s) => {
          const map = s[field] as Record<string, unknown>;
          if (Object.is(map[key], value)) return null;
          return { [field]: { ...map, [key]: value } } as Patch;
        });

      const dropIn = (field: keyof ChatData, key: string) =>
        change((s) => {
          const map = s[field] as Record<string, unknown>;
          if (!(key in map)) return null;
          return { [field]: without(map, key) } as Patch;
        });

      const setField = <K extends keyof ChatData>(field: K, value: ChatData[K]) =>
        change((s) => (Object.is(s[field], value) ? null : ({ [field]: value } as Patch)));

      const mapMessages = (
        s: ChatState,
        chatKey: string,
        update: (messages: readonly ChatMessage[]) => readonly ChatMessage[],
      ): Patch => {
        const list = messagesOf(s, chatKey);
        const next = update(list);
        if (next === list) return null;
        return { agentMessages: { ...s.agentMessages, [chatKey]: next as ChatMessage[] } };
      };

      const forgetChatEntries = (s: ChatState, drop: (key: string) => boolean): Partial<ChatData> => ({
        agentMessages: dropKeys(s.agentMessages, drop),
        agentDrafts: dropKeys(s.agentDrafts, drop),
        agentStaged: dropKeys(s.agentStaged, drop),
        agentThinking: dropKeys(s.agentThinking, drop),
        agentPendingPermissions: dropKeys(s.agentPendingPermissions, drop),
        agentPendingLimitFallbacks: dropKeys(s.agentPendingLimitFallbacks, drop),
      });

      const roomPatch = <K extends keyof ChatData>(
        field: K,
        roomId: string,
        update: (current: (ChatData[K] extends Record<string, infer V> ? V : never) | undefined) =>
          | (ChatData[K] extends Record<string, infer V> ? V : never)
          | undefined,
      ) =>
        change((s) => {
          const map = s[field] as Record<string, unknown>;
          const current = map[roomId] as never;
          const next = update(current);
          if (Object.is(next, current)) return null;
          return { [field]: next === undefined ? without(map, roomId) : { ...map, [roomId]: next } } as Patch;
        });

      return {
        ...initialChatData(),

        // --- Agents and roster -----------------------------------------------------------
        setFetchedAgents: (list) =>
          change((s) => {
            const fetchedAgents =
              s.fetchedAgents.length === list.length && s.fetchedAgents.every((a, i) => sameRecord(a, list[i]))
                ? s.fetchedAgents
                : list;
            const known = new Set(s.agentOrder);
            const added = list.map((a) => a.id).filter((id) => !known.has(id));
            const agentOrder = added.length ? [...s.agentOrder, ...added] : s.agentOrder;
            const activeAgentId = list.some((a) => a.id === s.activeAgentId) ? s.activeAgentId : (list[0]?.id ?? '');
            if (fetchedAgents === s.fetchedAgents && agentOrder === s.agentOrder && activeAgentId === s.activeAgentId) {
              return null;
            }
            return { fetchedAgents, agentOrder, activeAgentId };
          }),

        setAgentOrder: (list) => change((s) => (sameList(s.agentOrder, list) ? null : { agentOrder: [...list] })),

        getAgentBySlug: (slug) => get().fetchedAgents.find((a) => a.slug === slug),

        setAgentHidden: (id, hidden) =>
          change((s) => {
            const at = s.fetchedAgents.findIndex((a) => a.id === id);
            if (at < 0 || s.fetchedAgents[at].hidden === hidden) return null;
            const fetchedAgents = [...s.fetchedAgents];
            fetchedAgents[at] = { ...fetchedAgents[at], hidden };
            return { fetchedAgents };
          }),

        setActiveAgent: (id) =>
          change((s) => {
            const seen = s.agentNotify[id]?.completionSeq ?? s.agentSeenCompletion[id] ?? 0;
            const switching = id !== s.activeAgentId;
            if (!switching && s.agentSeenCompletion[id] === seen) return null;
            const patch: Partial<ChatData> = {
              activeAgentId: id,
              agentSeenCompletion:
                s.agentSeenCompletion[id] === seen ? s.agentSeenCompletion : { ...s.agentSeenCompletion, [id]: seen },
            };
            if (switching) {
              patch.activeSessionSlug = null;
              patch.activeArchivedChat = null;
            }
            return patch;
          }),

        syncAgentNotify: (list) =>
          change((s) => {
            const incoming: Record<string, AgentNotify> = {};
            for (const row of list) {
              incoming[row.slug] = {
                hasPendingPermission: row.hasPendingPermission,
                completionSeq: row.completionSeq,
                busy: row.busy,
              };
            }
            const current = s.agentNotify;
            const differs =
              Object.keys(incoming).length !== Object.keys(current).length ||
              Object.entries(incoming).some(([slug, n]) => !current[slug] || !sameRecord(current[slug], n));
            const unseen = Object.keys(incoming).filter((slug) => s.agentSeenCompletion[slug] === undefined);
            if (!differs && unseen.length === 0) return null;
            const patch: Partial<ChatData> = {};
            if (differs) patch.agentNotify = incoming;
            if (unseen.length) {
              // An agent seen for the first time has not "just finished" anything.
              const seen = { ...s.agentSeenCompletion };
              for (const slug of unseen) seen[slug] = incoming[slug].completionSeq;
              patch.agentSeenCompletion = seen;
            }
            return patch;
          }),

        setAgentOverride: (id, patch) =>
          change((s) => {
            const current = s.agentOverrides[id] ?? {};
            const next: Record<string, unknown> = { ...current };
            for (const [key, value] of Object.entries(patch)) {
              if (value === undefined) delete next[key];
              else next[key] = value;
            }
            if (sameRecord(current, next) && (s.agentOverrides[id] !== undefined || Object.keys(next).length > 0)) {
              return null;
            }
            if (Object.keys(next).length === 0) {
              return id in s.agentOverrides ? { agentOverrides: without(s.agentOverrides, id) } : null;
            }
            return { agentOverrides: { ...s.agentOverrides, [id]: next } };
          }),

        clearAgentOverride: (id) => dropIn('agentOverrides', id),
        setAgentPermissionMode: (id, mode) => setIn('agentPermissionMode', id, mode),
        setAgentModel: (id, model) => setIn('agentModel', id, model),
        setAgentEffort: (id, effort) => setIn('agentEffort', id, effort),

        setAgentEngine: (id, engine) =>
          change((s) => {
            if (s.agentEngine[id] === engine) return null;
            // Models and efforts belong to one engine; a switch starts from that engine's defaults.
            return {
              agentEngine: { ...s.agentEngine, [id]: engine },
              agentModel: dropKeys(s.agentModel, (k) => k === id),
              agentEffort: dropKeys(s.agentEffort, (k) => k === id),
            };
          }),

        noteRanModel: (id, model) =>
          change((s) => {
            if (!parseClaudeModel(model)) return null;
            const next = noteModel(s.agentRanModels[id], model);
            return next ? { agentRanModels: { ...s.agentRanModels, [id]: next } } : null;
          }),

        seedRanModels: (id, models) =>
          change((s) => {
            const current = s.agentRanModels[id] ?? [];
            const added = models.filter((m, i) => parseClaudeModel(m) && !current.includes(m) && models.indexOf(m) === i);
            const next = [...current, ...added].slice(0, MAX_RAN_MODELS);
            if (sameList(next, current) && s.agentRanModels[id] !== undefined) return null;
            if (next.length === 0 && s.agentRanModels[id] === undefined) return null;
            return { agentRanModels: { ...s.agentRanModels, [id]: next } };
          }),

        evictAgent: (id) =>
          change((s) => {
            const ofAgent = (key: string) => isChatKeyOfAgent(key, id);
            const chatKeys = new Set([...Object.keys(s.agentMessages), ...Object.keys(s.agentStaged)].filter(ofAgent));
            for (const key of chatKeys) revokeChatUrls(s, key);
            const isAgent = (key: string) => key === id;
            return {
              ...forgetChatEntries(s, ofAgent),
              activeChatByAgent: dropKeys(s.activeChatByAgent, isAgent),
              agentOverrides: dropKeys(s.agentOverrides, isAgent),
              agentNotify: dropKeys(s.agentNotify, isAgent),
              agentSeenCompletion: dropKeys(s.agentSeenCompletion, isAgent),
              agentPermissionMode: dropKeys(s.agentPermissionMode, isAgent),
              agentEngine: dropKeys(s.agentEngine, isAgent),
              agentModel: dropKeys(s.agentModel, isAgent),
              agentRanModels: dropKeys(s.agentRanModels, isAgent),
              agentEffort: dropKeys(s.agentEffort, isAgent),
            };
          }),

        // --- Chats ------------------------------------------------------------------------
        setActiveChat: (agentId, chatKey) =>
          change((s) => {
            if (!isChatKeyOfAgent(chatKey, agentId) || activeChatKeyFor(s, agentId) === chatKey) return null;
            return { activeChatByAgent: { ...s.activeChatByAgent, [agentId]: chatKey } };
          }),

        newChat: (agentId) => {
          const s = get();
          const current = activeChatKeyFor(s, agentId);
          if (isChatEmpty(s, current)) return current;
          const key = chatKeyOf(agentId, mintDeskSlug(env.randomBytes));
          set({ activeChatByAgent: { ...s.activeChatByAgent, [agentId]: key } });
          return key;
        },

        forgetChat: (chatKey) => {
          if (isMainChatKey(chatKey)) return false;
          const s = get();
          revokeChatUrls(s, chatKey);
          const agentId = agentOfChatKey(chatKey);
          const patch: Partial<ChatData> = forgetChatEntries(s, (k) => k === chatKey);
          if (s.activeChatByAgent[agentId] === chatKey) {
            patch.activeChatByAgent = {
              ...s.activeChatByAgent,
              [agentId]: chatKeyOf(agentId, mintDeskSlug(env.randomBytes)),
            };
          }
          set(patch);
          return true;
        },

        setThinking: (chatKey, thinking) =>
          thinking ? setIn('agentThinking', chatKey, true) : dropIn('agentThinking', chatKey),

        setDraft: (chatKey, text) => (text ? setIn('agentDrafts', chatKey, text) : dropIn('agentDrafts', chatKey)),

        stageFiles: (chatKey, files) =>
          change((s) => {
            const chosen = files.filter((f): f is File => !!f);
            if (chosen.length === 0) return null;
            const staged: StagedFile[] = chosen.map((file) => {
              const entry: StagedFile = { id: `staged-${stagedCounter++}`, file };
              if (file.type.startsWith('image/')) {
                const url = env.createObjectUrl(file);
                if (url) entry.url = url;
              }
              return entry;
            });
            return { agentStaged: { ...s.agentStaged, [chatKey]: [...stagedOf(s, chatKey), ...staged] } };
          }),

        removeStagedFile: (chatKey, id) =>
          change((s) => {
            const list = stagedOf(s, chatKey);
            const entry = list.find((f) => f.id === id);
            if (!entry) return null;
            revoke(entry.url);
            const rest = list.filter((f) => f !== entry);
            return {
              agentStaged: rest.length ? { ...s.agentStaged, [chatKey]: rest } : without(s.agentStaged, chatKey),
            };
          }),

        releaseStagedFiles: (chatKey, ids) =>
          change((s) => {
            const list = stagedOf(s, chatKey);
            const rest = list.filter((f) => !ids.includes(f.id));
            if (rest.length === list.length) return null;
            return {
              agentStaged: rest.length ? { ...s.agentStaged, [chatKey]: rest } : without(s.agentStaged, chatKey),
            };
          }),

        // --- Messages ---------------------------------------------------------------------
        addMessageToAgent: (chatKey, message) =>
          change((s) =>
            mapMessages(s, chatKey, (list) => (list.some((m) => m.id === message.id) ? list : [...list, message])),
          ),

        addMidTurnUserMessage: (chatKey, message) => {
          flushAll();
          change((s) =>
            mapMessages(s, chatKey, (list) => {
              if (list.some((m) => m.id === message.id)) return list;
              let added = message;
              if (message.steer) {
                const key = earlySteerKey(chatKey, message.steer.id);
                const early = earlySteers.get(key);
                if (early !== undefined) {
                  earlySteers.delete(key);
                  added = { ...message, steer: { ...message.steer, state: early } };
                }
              }
              // The reply so far stays above the user's words; what follows goes below them. Its
              // live text becomes its content, as when a reply is finalised: the stored copy
              // keeps contents only.
              const frozen = list.map((m) => {
                if (m.role !== 'assistant' || !m.streaming) return m;
                const content = m.content || stripLoadSentinels(m.streamPreview ?? '');
                const next: ChatMessage = { ...m, content, streaming: false, frozenSegment: true };
                delete next.streamPreview;
                if (content) next.streamingContent = content;
                else delete next.streamingContent;
                return next;
              });
              return [...frozen, added];
            }),
          );
        },

        setSteerState: (chatKey, steerId, state) => {
          const list = messagesOf(get(), chatKey);
          if (!list.some((m) => m.steer?.id === steerId)) {
            const key = earlySteerKey(chatKey, steerId);
            earlySteers.delete(key);
            earlySteers.set(key, state);
            while (earlySteers.size > MAX_EARLY_STEERS) {
              earlySteers.delete(earlySteers.keys().next().value as string);
            }
            return;
          }
          change((s) =>
            mapMessages(s, chatKey, (messages) => {
              if (!messages.some((m) => m.steer?.id === steerId && m.steer.state !== state)) return messages;
              return messages.map((m) => (m.steer?.id === steerId ? { ...m, steer: { ...m.steer, state } } : m));
            }),
          );
        },

        updateMessageInAgent: (chatKey, messageId, content) => streamingBatcher.update(chatKey, messageId, content),
        updateStreamPreviewInAgent: (chatKey, messageId, preview) =>
          previewBatcher.update(chatKey, messageId, preview),
        appendStreamPreviewInAgent: (chatKey, messageId, piece) =>
          previewBatcher.append(
            chatKey,
            messageId,
            piece,
            () => messagesOf(get(), chatKey).find((m) => m.id === messageId)?.streamPreview,
          ),

        finalizeMessageInAgent: (chatKey, messageId, answer, toolTextOffsets) => {
          flushAll();
          change((s) =>
            mapMessages(s, chatKey, (list) => {
              const at = list.findIndex((m) => m.id === messageId);
              if (at < 0) return list;
              const message: ChatMessage = { ...list[at], streaming: false, timestamp: new Date(env.now()) };
              if (message.content) message.streamingContent = message.content;
              else delete message.streamingContent;
              if (answer) message.answer = answer;
              else delete message.answer;
              if (toolTextOffsets && message.toolCalls?.length) {
                message.toolCalls = message.toolCalls.map((call) => {
                  if (call.parentToolUseId) return call;
                  const offset = call.toolUseId !== undefined ? toolTextOffsets[call.toolUseId] : undefined;
                  if (typeof offset === 'number' && Number.isFinite(offset)) {
                    return { ...call, textAt: codePointOffsetToIndex(message.content, offset) };
                  }
                  const { textAt: _dropped, ...rest } = call;
                  return rest;
                });
              }
              const next = [...list];
              next[at] = message;
              return next;
            }),
          );
        },

        updateMessages: (chatKey, update) => change((s) => mapMessages(s, chatKey, update)),

        // --- Pending questions ------------------------------------------------------------
        addPermissionRequest: (chatKey, request) =>
          change((s) => ({
            agentPendingPermissions: {
              ...s.agentPendingPermissions,
              [chatKey]: { ...s.agentPendingPermissions[chatKey], [request.tool_use_id]: request },
            },
          })),
        removePermissionRequest: (chatKey, toolUseId) =>
          change((s) => {
            const map = s.agentPendingPermissions[chatKey];
            if (!map || !(toolUseId in map)) return null;
            return { agentPendingPermissions: { ...s.agentPendingPermissions, [chatKey]: without(map, toolUseId) } };
          }),
        clearPermissionRequests: (chatKey) => dropIn('agentPendingPermissions', chatKey),

        addLimitFallbackRequest: (chatKey, request) =>
          change((s) => ({
            agentPendingLimitFallbacks: {
              ...s.agentPendingLimitFallbacks,
              [chatKey]: { ...s.agentPendingLimitFallbacks[chatKey], [request.request_id]: request },
            },
          })),
        removeLimitFallbackRequest: (chatKey, requestId) =>
          change((s) => {
            const map = s.agentPendingLimitFallbacks[chatKey];
            if (!map || !(requestId in map)) return null;
            return {
              agentPendingLimitFallbacks: { ...s.agentPendingLimitFallbacks, [chatKey]: without(map, requestId) },
            };
          }),
        clearLimitFallbackRequests: (chatKey) => dropIn('agentPendingLimitFallbacks', chatKey),

        // --- Rooms ------------------------------------------------------------------------
        syncRooms: (list) => change((s) => syncRoomsPatch(s, list)),

        upsertRoom: (room) =>
          change((s) => (jsonEqual(s.rooms[room.id], room) ? null : { rooms: { ...s.rooms, [room.id]: room } })),

        setActiveRoom: (roomId) => change((s) => activeRoomPatch(s, roomId)),

        openRoomTab: (roomId) =>
          change((s) => {
            const room = s.rooms[roomId];
            const patch: Partial<ChatData> = activeRoomPatch(s, roomId) ?? {};
            if (room && room.kind !== 'group' && !s.roomTabs.includes(roomId)) patch.roomTabs = [...s.roomTabs, roomId];
            if (s.roomDismissed[roomId]) patch.roomDismissed = without(s.roomDismissed, roomId);
            return Object.keys(patch).length ? patch : null;
          }),

        closeRoomTab: (roomId) =>
          change((s) => {
            const isRoom = (k: string) => k === roomId;
            const patch: Partial<ChatData> = {
              roomTabs: s.roomTabs.includes(roomId) ? s.roomTabs.filter((id) => id !== roomId) : s.roomTabs,
              roomDismissed: s.roomDismissed[roomId] ? s.roomDismissed : { ...s.roomDismissed, [roomId]: true },
              roomTranscripts: dropKeys(s.roomTranscripts, isRoom),
              roomSpeakers: dropKeys(s.roomSpeakers, isRoom),
              roomPendingPermissions: dropKeys(s.roomPendingPermissions, isRoom),
              roomLimitNotices: dropKeys(s.roomLimitNotices, isRoom),
              roomLive: dropKeys(s.roomLive, isRoom),
              roomActivity: dropKeys(s.roomActivity, isRoom),
              roomSeenActivity: dropKeys(s.roomSeenActivity, isRoom),
              activeRoomId: s.activeRoomId === roomId ? null : s.activeRoomId,
            };
            const changed = (Object.keys(patch) as (keyof ChatData)[]).some((k) => patch[k] !== s[k]);
            return changed ? patch : null;
          }),

        applyRoomSnapshot: (roomId, room, transcript) =>
          change((s) => {
            const patch: Partial<ChatData> = {};
            if (room && !jsonEqual(s.rooms[roomId], room)) patch.rooms = { ...s.rooms, [roomId]: room };
            patch.roomTranscripts = {
              ...s.roomTranscripts,
              [roomId]: [...transcript].sort((a, b) => a.seq - b.seq),
            };
            const current = s.roomSpeakers[roomId] ?? EMPTY_ROOM_TURNS;
            const turn = roomTurnOf(room);
            const turns = turn ? withTurn(current, turn) : EMPTY_ROOM_TURNS;
            if (!sameTurns(turns, current) || !(roomId in s.roomSpeakers)) {
              patch.roomSpeakers = { ...s.roomSpeakers, [roomId]: turns };
            }
            return patch;
          }),

        appendRoomMessage: (roomId, message) =>
          roomPatch('roomTranscripts', roomId, (list) => {
            const current = list ?? [];
            if (current.some((m) => m.seq === message.seq)) return list;
            const last = current[current.length - 1];
            if (!last || message.seq > last.seq) return [...current, message];
            return [...current, message].sort((a, b) => a.seq - b.seq);
          }),

        addRoomSpeaker: (roomId, turn) =>
          roomPatch('roomSpeakers', roomId, (turns) => withTurn(turns ?? EMPTY_ROOM_TURNS, turn)),

        removeRoomSpeaker: (roomId, speaker) =>
          roomPatch('roomSpeakers', roomId, (turns) => (turns ? withoutSpeaker(turns, speaker) : turns)),

        clearRoomSpeakers: (roomId) =>
          roomPatch('roomSpeakers', roomId, (turns) => (!turns || turns.length === 0 ? turns : EMPTY_ROOM_TURNS)),

        appendRoomStreamPreview: (roomId, agentSlug, text) => {
          if (!text) return;
          roomPatch('roomLive', roomId, (live) => {
            const entry = live?.[agentSlug];
            return {
              ...live,
              [agentSlug]: { preview: smartAppend(entry?.preview ?? '', text), toolCalls: entry?.toolCalls ?? [] },
            };
          });
        },

        addRoomToolCall: (roomId, agentSlug, call) =>
          roomPatch('roomLive', roomId, (live) => {
            const entry = live?.[agentSlug];
            return {
              ...live,
              [agentSlug]: { preview: entry?.preview ?? '', toolCalls: [...(entry?.toolCalls ?? []), call] },
            };
          }),

        resolveRoomToolCall: (roomId, agentSlug, match) =>
          roomPatch('roomLive', roomId, (live) => {
            const entry = live?.[agentSlug];
            if (!live || !entry) return live;
            const at = entry.toolCalls.findIndex(
              (c) =>
                c.status === 'running' &&
                (match.toolUseId !== undefined ? c.toolUseId === match.toolUseId : c.name === match.name),
            );
            if (at < 0) return live;
            const toolCalls = [...entry.toolCalls];
            toolCalls[at] = { ...toolCalls[at], status: 'done' };
            return { ...live, [agentSlug]: { ...entry, toolCalls } };
          }),

        clearRoomLive: (roomId, agentSlug) =>
          roomPatch('roomLive', roomId, (live) => {
            if (!live) return live;
            if (agentSlug === undefined) return undefined;
            if (!(agentSlug in live)) return live;
            return without(live, agentSlug);
          }),

        addRoomPermissionRequest: (roomId, request) =>
          roomPatch('roomPendingPermissions', roomId, (map) => ({ ...map, [request.tool_use_id]: request })),
        removeRoomPermissionRequest: (roomId, toolUseId) =>
          roomPatch('roomPendingPermissions', roomId, (map) =>
            map && toolUseId in map ? without(map, toolUseId) : map,
          ),
        clearRoomPermissionRequests: (roomId) => dropIn('roomPendingPermissions', roomId),

        addRoomLimitNotice: (roomId, notice) =>
          roomPatch('roomLimitNotices', roomId, (map) => ({ ...map, [notice.request_id]: notice })),
        clearRoomLimitNoticesForTurn: (roomId, agentSlug, turnId) =>
          roomPatch('roomLimitNotices', roomId, (map) => {
            if (!map) return map;
            const next = dropKeys(
              map,
              (id) =>
                map[id].agentSlug === agentSlug &&
                (turnId === undefined || map[id].turn_id === undefined || map[id].turn_id === turnId),
            );
            return next;
          }),
        clearRoomLimitNotices: (roomId) => dropIn('roomLimitNotices', roomId),

        setGroups: (list) =>
          change((s) => (s.groupsLoaded && jsonEqual(s.groups, list) ? null : { groups: list, groupsLoaded: true })),

        // --- Preferences and navigation ---------------------------------------------------
        setSettingsOpen: (open) => setField('settingsOpen', open),
        setSettingsLastTab: (tab) => setField('settingsLastTab', tab),
        setSettingsIntent: (intent) => setField('settingsIntent', intent),
        setVerbose: (on) => setField('verbose', on),
        setStreaming: (on) => setField('streaming', on),
        setAppearance: (appearance) => setField('appearance', appearance),
        setDevMode: (on) => setField('devMode', on),
        setSessionColumnCollapsed: (collapsed) => setField('sessionColumnCollapsed', collapsed),
        setActiveSessionSlug: (slug) => setField('activeSessionSlug', slug),
        setActiveArchivedChat: (chat) => setField('activeArchivedChat', chat),
        setSessionGroupFolded: (key, folded) => setIn('sessionGroupFolded', key, folded),
      };
    },
    {
      name: CHAT_STORE_KEY,
      version: CHAT_STORE_VERSION,
      storage,
      partialize: (state) => partializer(state),
      migrate: (persisted, version) => migrateChatState(persisted, version) as PersistedChatState,
      merge: (persisted, current) => {
        storedCopyRead = true;
        return mergeStoredChatState(persisted, current);
      },
      // The page decides when to load the stored copy (the start-up gate asks once).
      skipHydration: true,
    },
  ),
);

/** Removes the stored copy; from now on nothing is read or written again on this page. */
export function clearPersistedState(): void {
  useChatStore.persist.clearStorage();
  storage = silentStorage;
  useChatStore.persist.setOptions({ storage });
}

/**
 * Writes the stored copy now, with the live text of every reply still streaming, which ordinary
 * writes leave out. Called as the page leaves or goes out of sight, so a reload shows each word
 * that was on screen.
 */
export function saveWithLiveText(): void {
  flushAll();
  const state = useChatStore.getState();
  storage.writeNow(partializer(state, { livePreviews: true }), partializer(state));
}

/** Puts the store back to its defaults with its real storage; for tests. */
export function resetChatStore(): void {
  streamingBatcher.cancel();
  previewBatcher.cancel();
  earlySteers.clear();
  stagedCounter = 0;
  storedCopyRead = false;
  partializer = createChatPartializer();
  storage = chatStorage();
  env = defaultEnv();
  useChatStore.persist.setOptions({ storage });
  useChatStore.setState(initialChatData());
}
