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

function messageForStorage(message: ChatMessage): ChatMessage {
  const { streamPreview: _preview, streamingContent: _content, answer: _answer, ...rest } = message;
  if (rest.attachments) rest.attachments = rest.attachments.map(({ previewUrl: _url, ...a }) => a);
  if (rest.toolCalls) rest.toolCalls = rest.toolCalls.map(toolCallForStorage);
  return rest;
}

// A streamed reply changes one chat at a time; the others reuse their stripped copy.
const strippedLists = new WeakMap<readonly ChatMessage[], ChatMessage[]>();

function listForStorage(messages: readonly ChatMessage[]): ChatMessage[] {
  let stripped = strippedLists.get(messages);
  if (!stripped) {
    stripped = messages.slice(-WRITTEN_PER_CHAT).map(messageForStorage);
    strippedLists.set(messages, stripped);
  }
  return stripped;
}

export function partializeChatState(state: ChatData): PersistedChatState {
  const agentMessages: Record<string, ChatMessage[]> = {};
  for (const key of keptChatKeys(state, Object.keys(state.agentMessages))) {
    agentMessages[key] = listForStorage(state.agentMessages[key]);
  }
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
  message.timestamp = toDate(raw.timestamp);
  if (raw.streamingStartTime !== undefined) message.streamingStartTime = toDate(raw.streamingStartTime);
  message.streaming = false;
  delete message.streamPreview;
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
