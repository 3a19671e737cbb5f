// What the chat store keeps between runs, how it is trimmed to fit, and how a
// stored copy is repaired before use. All pure.

import { isAppearance } from '../../foundation/frame/appearance';
import type { ChatMessage, ToolCall } from '../timeline/types';
import { isChatKeyOfAgent, isDeskSlug, isMainChatKey, sessionSlugOfChatKey } from './chatKeys';
import type { ChatData } from './types';

export const CHAT_STORE_KEY = 'tolve-desktop';
export const CHAT_STORE_VERSION = 1;
export const CHAT_STORE_MAX_CHARS = 1_500_000;
const WRITTEN_PER_CHAT = 200;
const READ_PER_CHAT = 100;
const FALLBACK_PER_CHAT = 20;
const FOLD_KEYS = ['desktop', 'telegram', 'whatsapp', 'rooms', 'scheduled', 'watching'];

export const PERSISTED_FIELDS = [
  'agentMessages',
  'agentDrafts',
  'activeAgentId',
  'activeChatByAgent',
  'agentOrder',
  'agentOverrides',
  'verbose',
  'streaming',
  'appearance',
  'devMode',
  'sessionColumnCollapsed',
  'sessionGroupFolded',
  'settingsLastTab',
] as const satisfies ReadonlyArray<keyof ChatData>;

export type PersistedChatState = Pick<ChatData, (typeof PERSISTED_FIELDS)[number]>;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Main chats and every agent's active chat are kept; other desk chats live only in memory. */
export function keptChatKeys(state: Pick<ChatData, 'activeChatByAgent'>, keys: Iterable<string>): string[] {
  const active = new Set(Object.values(state.activeChatByAgent));
  return [...keys].filter((key) => isMainChatKey(key) || active.has(key));
}

function toolCallForStorage(call: ToolCall): ToolCall {
  if (call.input === undefined && call.startedAt === undefined && call.endedAt === undefined) return call;
  const { input: _input, startedAt: _started, endedAt: _ended, ...rest } = call;
  return rest;
}

/** Notices about this page's own connection ("Connected", "Disconnected…"); they mean nothing to the next page. */
export function isConnectionNotice(message: ChatMessage): boolean {
  return message.role === 'system' && /^(connected|disconnected|reconnected)_/.test(message.id);
}

/**
 * The messages of a chat that its stored copy keeps: the last ones that are not connection
 * notices, read from the end, so a long chat costs no more than a short one on every change.
 */
function writtenTail(messages: readonly ChatMessage[]): ChatMessage[] {
  const tail: ChatMessage[] = [];
  for (let i = messages.length - 1; i >= 0 && tail.length < WRITTEN_PER_CHAT; i -= 1) {
    if (!isConnectionNotice(messages[i]!)) tail.push(messages[i]!);
  }
  return tail.reverse();
}

const TRANSIENT_FIELDS = new Set(['streamPreview', 'streamingContent', 'answer']);

function messageForStorage(message: ChatMessage, livePreview: boolean): ChatMessage {
  const { streamPreview, streamingContent: _content, answer: _answer, ...rest } = message;
  const stored: ChatMessage = rest;
  // The live text of a reply still streaming is all the page has of it; written when the page leaves.
  if (livePreview && message.streaming && streamPreview) stored.streamPreview = streamPreview;
  if (stored.attachments) stored.attachments = stored.attachments.map(({ previewUrl: _url, ...a }) => a);
  if (stored.toolCalls) stored.toolCalls = stored.toolCalls.map(toolCallForStorage);
  return stored;
}

/** The two messages differ at most in fields that are never written. */
function sameStoredFields(a: ChatMessage, b: ChatMessage): boolean {
  const fields = a as unknown as Record<string, unknown>;
  const other = b as unknown as Record<string, unknown>;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const key of keys) if (!TRANSIENT_FIELDS.has(key) && !Object.is(fields[key], other[key])) return false;
  return true;
}

function sameMap<T>(a: Readonly<Record<string, T>>, b: Readonly<Record<string, T>>): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => key in b && Object.is(a[key], b[key]));
}

export interface PartializeOptions {
  /** Keep the live text of replies still streaming (the copy written as the page leaves). */
  livePreviews?: boolean;
}

export type ChatPartializer = (state: ChatData, options?: PartializeOptions) => PersistedChatState;

/**
 * Makes the stored copy of a state. While a reply streams its live text changes every 50 ms, yet
 * nothing that is written does: the partializer then gives back the very copy it gave last time,
 * so the storage can tell there is nothing to write without serialising anything.
 */
export function createChatPartializer(): ChatPartializer {
  let previous: PersistedChatState | null = null;
  let previousInputs: readonly unknown[] = [];
  const lists = new Map<string, { source: readonly ChatMessage[]; stored: ChatMessage[] }>();
  const storedOf = new WeakMap<ChatMessage, ChatMessage>();

  const storedList = (key: string, messages: readonly ChatMessage[]): ChatMessage[] => {
    const last = lists.get(key);
    if (last?.source === messages) return last.stored;
    // The earlier copy of a message written now, if it had one, was among those written last time.
    const earlier = new Map<string, ChatMessage>();
    for (const m of writtenTail(last?.source ?? [])) earlier.set(m.id, m);
    const tail = writtenTail(messages);
    const stored = tail.map((m) => {
      let copy = storedOf.get(m);
      if (!copy) {
        const before = earlier.get(m.id);
        const beforeCopy = before && storedOf.get(before);
        copy = beforeCopy && sameStoredFields(before, m) ? beforeCopy : messageForStorage(m, false);
        storedOf.set(m, copy);
      }
      return copy;
    });
    const kept = last && last.stored.length === stored.length && stored.every((m, i) => m === last.stored[i]) ? last.stored : stored;
    lists.set(key, { source: messages, stored: kept });
    return kept;
  };

  const build = (state: ChatData, livePreviews: boolean): PersistedChatState => {
    const keys = keptChatKeys(state, Object.keys(state.agentMessages));
    const agentMessages: Record<string, ChatMessage[]> = {};
    for (const key of keys) {
      const regular = storedList(key, state.agentMessages[key]);
      agentMessages[key] = livePreviews
        ? writtenTail(state.agentMessages[key]).map((m, i) => (m.streaming && m.streamPreview ? messageForStorage(m, true) : regular[i]))
        : regular;
    }
    if (!livePreviews) for (const key of [...lists.keys()]) if (!keys.includes(key)) lists.delete(key);
    const agentDrafts: Record<string, string> = {};
    for (const key of keptChatKeys(state, Object.keys(state.agentDrafts))) {
      agentDrafts[key] = state.agentDrafts[key];
    }
    return {
      agentMessages,
      agentDrafts,
      activeAgentId: state.activeAgentId,
      activeChatByAgent: state.activeChatByAgent,
      agentOrder: state.agentOrder,
      agentOverrides: state.agentOverrides,
      verbose: state.verbose,
      streaming: state.streaming,
      appearance: state.appearance,
      devMode: state.devMode,
      sessionColumnCollapsed: state.sessionColumnCollapsed,
      sessionGroupFolded: state.sessionGroupFolded,
      settingsLastTab: state.settingsLastTab,
    };
  };

  return (state, options = {}) => {
    if (options.livePreviews) return build(state, true);
    const inputs = PERSISTED_FIELDS.map((field) => state[field]);
    if (previous && inputs.every((value, i) => Object.is(value, previousInputs[i]))) return previous;
    previousInputs = inputs;
    const next = build(state, false);
    const unchanged =
      previous &&
      sameMap(next.agentMessages, previous.agentMessages) &&
      sameMap(next.agentDrafts, previous.agentDrafts) &&
      PERSISTED_FIELDS.every((field) => field === 'agentMessages' || field === 'agentDrafts' || Object.is(next[field], previous![field]));
    if (unchanged) return previous!;
    previous = next;
    return next;
  };
}

/** The stored copy of a state, made afresh. */
export function partializeChatState(state: ChatData, options: PartializeOptions = {}): PersistedChatState {
  return createChatPartializer()(state, options);
}

/**
 * The fit rule: drops the oldest message of whichever chat holds the most
 * message text, one at a time, until `used - budget` characters are gone.
 */
export function fitChatState(state: PersistedChatState, budget: number, used: number): PersistedChatState {
  let excess = used - budget;
  if (excess <= 0) return state;
  const chats = Object.entries(state.agentMessages).map(([key, messages]) => {
    const costs = messages.map((m) => JSON.stringify(m).length + 1);
    return { key, messages, costs, size: costs.reduce((a, b) => a + b, 0), dropped: 0 };
  });
  while (excess > 0) {
    let largest = chats[0];
    for (const chat of chats) if (chat.size > largest.size) largest = chat;
    if (!largest || largest.size <= 0) break;
    const cost = largest.costs[largest.dropped];
    largest.dropped += 1;
    largest.size -= cost;
    excess -= cost;
  }
  const agentMessages: Record<string, ChatMessage[]> = {};
  for (const chat of chats) agentMessages[chat.key] = chat.dropped ? chat.messages.slice(chat.dropped) : chat.messages;
  return { ...state, agentMessages };
}

/** Smaller copies tried in turn when the whole state does not fit. */
export const CHAT_STORE_FALLBACKS: ReadonlyArray<(state: PersistedChatState) => PersistedChatState> = [
  (state) => ({
    ...state,
    agentMessages: Object.fromEntries(
      Object.entries(state.agentMessages).map(([key, list]) => [key, list.slice(-FALLBACK_PER_CHAT)]),
    ),
  }),
  (state) => ({ ...state, agentMessages: {} }),
];

export function migrateChatState(persisted: unknown, version: number): unknown {
  if (!isObject(persisted)) return {};
  if (version < 1) return { ...persisted, verbose: true, streaming: true };
  return persisted;
}

function toDate(value: unknown): Date {
  const date = value instanceof Date ? value : new Date(typeof value === 'string' || typeof value === 'number' ? value : NaN);
  return Number.isNaN(date.getTime()) ? new Date(0) : date;
}

function repairMessage(raw: unknown): ChatMessage | null {
  if (!isObject(raw) || typeof raw.id !== 'string') return null;
  const message = { ...raw } as unknown as ChatMessage & Record<string, unknown>;
  if (typeof message.content !== 'string') message.content = '';
  if (isConnectionNotice(message)) return null;
  message.timestamp = toDate(raw.timestamp);
  if (raw.streamingStartTime !== undefined) message.streamingStartTime = toDate(raw.streamingStartTime);
  // A reply cut off by the page leaving keeps streaming, with the live text it had, until the
  // connection learns how its turn ended (it may go on, or have ended meanwhile).
  const cutOff = raw.role === 'assistant' && raw.streaming === true;
  message.streaming = cutOff;
  if (!cutOff || typeof raw.streamPreview !== 'string') delete message.streamPreview;
  delete message.answer;
  // A steer still waiting when the page closed will never be taken up by this page.
  if (isObject(raw.steer) && raw.steer.state === 'waiting') delete message.steer;
  return message;
}

function repairMessages(raw: unknown): Record<string, ChatMessage[]> {
  const result: Record<string, ChatMessage[]> = {};
  if (!isObject(raw)) return result;
  for (const [key, list] of Object.entries(raw)) {
    if (!Array.isArray(list)) continue;
    result[key] = list
      .slice(-READ_PER_CHAT)
      .map(repairMessage)
      .filter((m): m is ChatMessage => m !== null);
  }
  return result;
}

function stringMap(raw: unknown): Record<string, string> {
  if (!isObject(raw)) return {};
  return Object.fromEntries(Object.entries(raw).filter(([, v]) => typeof v === 'string')) as Record<string, string>;
}

/**
 * Merges a stored copy over the current state and repairs it. Only the
 * persisted fields are taken from storage; a stored entry can never replace
 * an action or a field that is not ours to restore.
 */
export function mergeStoredChatState<S extends ChatData>(persisted: unknown, current: S): S {
  const stored = isObject(persisted) ? persisted : {};
  const next: S = { ...current };

  next.agentMessages = repairMessages(stored.agentMessages);
  next.agentDrafts = stringMap(stored.agentDrafts);
  next.activeAgentId = typeof stored.activeAgentId === 'string' ? stored.activeAgentId : current.activeAgentId;
  next.activeChatByAgent = Object.fromEntries(
    Object.entries(stringMap(stored.activeChatByAgent)).filter(
      ([agentId, key]) =>
        isChatKeyOfAgent(key, agentId) && (isMainChatKey(key) || isDeskSlug(sessionSlugOfChatKey(key))),
    ),
  );
  next.agentOrder = Array.isArray(stored.agentOrder)
    ? stored.agentOrder.filter((id): id is string => typeof id === 'string')
    : [];
  next.agentOverrides = isObject(stored.agentOverrides)
    ? (Object.fromEntries(Object.entries(stored.agentOverrides).filter(([, v]) => isObject(v))) as ChatData['agentOverrides'])
    : {};
  next.verbose = typeof stored.verbose === 'boolean' ? stored.verbose : true;
  next.streaming = typeof stored.streaming === 'boolean' ? stored.streaming : true;
  next.appearance = isAppearance(stored.appearance) ? stored.appearance : 'system';
  next.devMode = typeof stored.devMode === 'boolean' ? stored.devMode : false;
  next.sessionColumnCollapsed = typeof stored.sessionColumnCollapsed === 'boolean' ? stored.sessionColumnCollapsed : false;
  next.sessionGroupFolded = isObject(stored.sessionGroupFolded)
    ? Object.fromEntries(
        Object.entries(stored.sessionGroupFolded).filter(
          ([key, v]) => FOLD_KEYS.includes(key) && typeof v === 'boolean',
        ),
      ) as Record<string, boolean>
    : {};
  next.settingsLastTab = typeof stored.settingsLastTab === 'string' ? stored.settingsLastTab : 'providers';
  next.activeSessionSlug = null;
  next.activeArchivedChat = null;

  next.rooms = {};
  next.roomTabs = [];
  next.roomTranscripts = {};
  next.roomLive = {};
  next.activeRoomId = null;
  next.roomSpeakers = {};
  next.roomPendingPermissions = {};
  next.roomLimitNotices = {};
  next.roomDismissed = {};
  next.roomActivity = {};
  next.roomSeenActivity = {};
  next.roomsSynced = false;
  return next;
}
