// How one frame of an agent's chat socket changes that chat: the rules take the store's actions,
// the chat's own records and the clock from their caller, so they run without React or a socket.

import { agentOfChatKey, chatKeyOf, isDeskSlug, isMainChatKey, sessionSlugOfChatKey } from '../../conversations/store/chatKeys';
import type { ChatState, PendingLimitFallback, PendingPermission } from '../../conversations/store/types';
import { codePointLength, parseStamp, stripLoadSentinels } from '../../conversations/timeline/text';
import { briefOf } from '../../conversations/timeline/tools';
import type { ChatMessage, ContextChip, ToolCall, ToolCallStatus } from '../../conversations/timeline/types';
import { isDesktopChannel, readInboundFrame, type InboundFrame, type RawFrame, type ToolTextAt } from '../socket/frames';
import { messageId, retryNoticeId, retryNoticeText, RETRY_NOTICE_PREFIX, type MessageIdPrefix } from './helpers';

/** How many ended turns a chat remembers, so a turn's second ending frame adds nothing. */
export const SEEN_TURNS_KEPT = 32;

/** Set by `TurnAnswered`: the reply is there, but background work of the turn goes on. */
export interface AnsweredMarker {
  turnId: string | undefined;
  at: number;
  /** The user has sent a new message since; the turn's late end must not stop that one's wait. */
  superseded: boolean;
}

/** What the connection remembers of one chat while the page lives. */
export interface ChatRecord {
  lastSent?: string;
  conversationId?: string;
  seenTurns: string[];
  recovering: boolean;
  pendingRestart?: Promise<void>;
  restartDeferred: boolean;
  answered?: AnsweredMarker;
}

export function newChatRecord(): ChatRecord {
  return { seenTurns: [], recovering: false, restartDeferred: false };
}

export interface WatchdogControl {
  start: (chatKey: string) => void;
  stop: (chatKey: string) => void;
  /** Every frame proves the turn alive: a later deadline, and the running-tool excuse is forgotten. */
  touch: (chatKey: string, extraMs: number) => void;
}

export interface FrameEnv {
  state: () => ChatState;
  now: () => number;
  record: (chatKey: string) => ChatRecord;
  watchdog: WatchdogControl;
  contentSignal: (chatKey: string) => void;
  attentionSignal: (chatKey: string) => void;
  announceTurnStart: (chatKey: string) => void;
  flushBatchers: () => void;
  flushPreviewBatcher: () => void;
}

// ---------------------------------------------------------------------------------------------
// Small pieces shared with the rest of the connection

export function systemMessage(
  prefix: MessageIdPrefix,
  content: string,
  now: number,
  variant?: 'warning' | 'billing',
): ChatMessage {
  const message: ChatMessage = { id: messageId(prefix, now), role: 'system', content, timestamp: new Date(now) };
  if (variant) message.variant = variant;
  return message;
}

const NO_MESSAGES: readonly ChatMessage[] = Object.freeze([]);

function isStreamingAssistant(m: ChatMessage): boolean {
  return m.role === 'assistant' && m.streaming === true;
}

/** The streaming reply of a turn, else one that has no turn yet; without a turn id, the first streaming one. */
export function streamingMessageOfTurn(messages: readonly ChatMessage[], turnId: string | undefined): ChatMessage | undefined {
  if (!turnId) return messages.find(isStreamingAssistant);
  return (
    messages.find((m) => isStreamingAssistant(m) && m.turnId === turnId) ??
    messages.find((m) => isStreamingAssistant(m) && !m.turnId)
  );
}

// A chat's message list changes only when the batchers flush (every 50 ms while a reply streams),
// yet every piece needs its streaming reply and the answer to "any retry notice?". Both are
// remembered per list object; the store never changes a list in place.
const streamingTargets = new WeakMap<readonly ChatMessage[], Map<string | undefined, ChatMessage | undefined>>();
const listsWithoutRetryNotice = new WeakSet<readonly ChatMessage[]>();

function streamingTargetOf(messages: readonly ChatMessage[], turnId: string | undefined): ChatMessage | undefined {
  let ofList = streamingTargets.get(messages);
  if (!ofList) {
    ofList = new Map();
    streamingTargets.set(messages, ofList);
  }
  if (ofList.has(turnId)) return ofList.get(turnId);
  const target = streamingMessageOfTurn(messages, turnId);
  ofList.set(turnId, target);
  return target;
}

/** The turn id of the newest streaming reply, if any. */
export function newestStreamingTurnId(messages: readonly ChatMessage[]): string | undefined {
  for (let i = messages.length - 1; i >= 0; i -= 1) {
    if (isStreamingAssistant(messages[i])) return messages[i].turnId;
  }
  return undefined;
}

function settleCalls(calls: ToolCall[] | undefined, status: ToolCallStatus, now: number): ToolCall[] | undefined {
  if (!calls?.some((c) => c.status === 'running')) return calls;
  return calls.map((c) => (c.status === 'running' ? { ...c, status, endedAt: now } : c));
}

/** Every running tool call of the chat gets the status and an end time. */
export function settleRunningTools(env: FrameEnv, chatKey: string, status: ToolCallStatus): void {
  const now = env.now();
  env.state().updateMessages(chatKey, (list) => {
    if (!list.some((m) => m.toolCalls?.some((c) => c.status === 'running'))) return list;
    return list.map((m) => {
      const toolCalls = settleCalls(m.toolCalls, status, now);
      return toolCalls === m.toolCalls ? m : { ...m, toolCalls };
    });
  });
}

export interface FinalizeOptions {
  /** The final text; without it the text streamed so far becomes the content. */
  content?: string;
  answer?: string;
  offsets?: ToolTextAt;
  /** Running calls of the message become done; a stop leaves them for the service to settle. */
  settleTools: boolean;
}

/**
 * Closes a reply: streaming off, what was shown kept as its content (so nothing is lost when the
 * stored copy drops live previews), running calls done, time stamp now, positions placed.
 */
export function finalizeMessage(env: FrameEnv, chatKey: string, id: string, options: FinalizeOptions): void {
  env.flushBatchers();
  const now = env.now();
  env.state().updateMessages(chatKey, (list) => {
    const at = list.findIndex((m) => m.id === id);
    if (at < 0) return list;
    const m = list[at];
    const content = options.content || m.content || stripLoadSentinels(m.streamPreview ?? '');
    const toolCalls = options.settleTools ? settleCalls(m.toolCalls, 'done', now) : m.toolCalls;
    if (content === m.content && toolCalls === m.toolCalls && m.streamPreview === undefined) return list;
    const next: ChatMessage = { ...m, content };
    delete next.streamPreview;
    if (toolCalls) next.toolCalls = toolCalls;
    const copy = [...list];
    copy[at] = next;
    return copy;
  });
  env.state().finalizeMessageInAgent(chatKey, id, options.answer, options.offsets);
}

export function removeRetryNotices(env: FrameEnv, chatKey: string): void {
  env.state().updateMessages(chatKey, (list) => {
    if (listsWithoutRetryNotice.has(list)) return list;
    if (list.some((m) => m.id.startsWith(RETRY_NOTICE_PREFIX))) return list.filter((m) => !m.id.startsWith(RETRY_NOTICE_PREFIX));
    listsWithoutRetryNotice.add(list);
    return list;
  });
}

function stopWaiting(env: FrameEnv, chatKey: string): void {
  env.state().setThinking(chatKey, false);
  env.watchdog.stop(chatKey);
}

function noteSeenTurn(record: ChatRecord, turnId: string | undefined): void {
  if (!turnId || record.seenTurns.includes(turnId)) return;
  record.seenTurns.push(turnId);
  while (record.seenTurns.length > SEEN_TURNS_KEPT) record.seenTurns.shift();
}

function frameTime(stamp: string | number | undefined, now: number): Date {
  if (typeof stamp === 'string') return new Date(parseStamp(stamp) ?? now);
  if (typeof stamp === 'number') return new Date(stamp < 1e12 ? stamp * 1000 : stamp);
  return new Date(now);
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

// ---------------------------------------------------------------------------------------------
// Turn endings

/**
 * Cuts from a turn's final text the segments already shown above a message the user wrote
 * mid-turn. Gives the rest and how many code points were cut; a segment that does not match
 * keeps the whole text.
 */
export function stripShownSegments(response: string, shown: readonly string[]): { text: string; cut: number } {
  let rest = response;
  for (const raw of shown) {
    const segment = stripLoadSentinels(raw).trim();
    if (!segment) continue;
    const end = shownPrefixEnd(rest, segment);
    if (end < 0) return { text: response, cut: 0 };
    rest = rest.slice(end).trimStart();
  }
  return { text: rest, cut: codePointLength(response) - codePointLength(rest) };
}

const BLANK = /\s/;

/**
 * Where `segment` ends in `text` when the text begins with it, else -1. Blanks are not compared:
 * the live text a segment showed had line breaks put back between streamed pieces (paragraphs,
 * table rows) that the final text, joined as the model wrote it, may not have.
 */
function shownPrefixEnd(text: string, segment: string): number {
  let i = 0;
  let j = 0;
  for (;;) {
    while (i < segment.length && BLANK.test(segment[i])) i += 1;
    while (j < text.length && BLANK.test(text[j])) j += 1;
    if (i === segment.length) return j;
    if (j === text.length || text[j] !== segment[i]) return -1;
    i += 1;
    j += 1;
  }
}

function lowerPositions(offsets: ToolTextAt | undefined, cut: number): ToolTextAt | undefined {
  if (!offsets || cut === 0) return offsets;
  const lowered: ToolTextAt = {};
  for (const [id, at] of Object.entries(offsets)) lowered[id] = Math.max(0, at - cut);
  return lowered;
}

interface TurnEndFrame {
  turn_id?: string;
  channel?: string;
  conversation_id?: string;
  response?: string;
  answer?: string;
  tool_text_at?: ToolTextAt;
}

function applyTurnEnd(env: FrameEnv, chatKey: string, frame: TurnEndFrame, answered: boolean): void {
  const store = env.state();
  const record = env.record(chatKey);
  const turnId = frame.turn_id;
  const local = isDesktopChannel(frame);

  let removedMarkerSuperseded = false;
  const marker = record.answered;
  if (!answered && marker && (!marker.turnId || !turnId || marker.turnId === turnId)) {
    removedMarkerSuperseded = marker.superseded;
    record.answered = undefined;
  }

  if (turnId && record.seenTurns.includes(turnId)) {
    // The same turn ended before (a second ending frame, or the end after an early answer).
    if (!answered && local && !removedMarkerSuperseded) stopWaiting(env, chatKey);
    return;
  }
  noteSeenTurn(record, turnId);
  if (frame.conversation_id) record.conversationId = frame.conversation_id;

  const messages = env.state().agentMessages[chatKey] ?? [];
  let target: ChatMessage | undefined;
  if (turnId) {
    const ofTurn = messages.filter((m) => m.role === 'assistant' && m.turnId === turnId);
    target =
      ofTurn.find((m) => m.streaming) ?? ofTurn[ofTurn.length - 1] ?? messages.find((m) => isStreamingAssistant(m) && !m.turnId);
  } else {
    target = messages.find(isStreamingAssistant);
  }

  const response = frame.response ?? '';
  if (target) {
    let finalText = response;
    let offsets = frame.tool_text_at;
    if (!target.frozenSegment) {
      const at = messages.indexOf(target);
      const shown = messages
        .slice(0, at)
        .filter((m) => m.role === 'assistant' && m.frozenSegment && (!turnId || m.turnId === turnId))
        .map((m) => m.streamPreview || m.content);
      const stripped = stripShownSegments(response, shown);
      finalText = stripped.text;
      offsets = lowerPositions(offsets, stripped.cut);
    }
    finalizeMessage(env, chatKey, target.id, {
      content: finalText || undefined,
      answer: frame.answer,
      offsets,
      settleTools: true,
    });
  } else if (response) {
    const now = env.now();
    const reply: ChatMessage = { id: messageId('assistant', now), role: 'assistant', content: response, timestamp: new Date(now) };
    if (turnId) reply.turnId = turnId;
    if (frame.answer) reply.answer = frame.answer;
    store.addMessageToAgent(chatKey, reply);
  }

  settleRunningTools(env, chatKey, 'done');
  store.clearPermissionRequests(chatKey);
  if (local && !answered) stopWaiting(env, chatKey);
  env.contentSignal(chatKey);
  if (answered) record.answered = { turnId, at: env.now(), superseded: false };
}

// ---------------------------------------------------------------------------------------------
// The rules

const CLEARS_RETRY_NOTICE = new Set([
  'TurnCompleted',
  'TurnAnswered',
  'TurnFailed',
  'TurnCancelled',
  'BridgeError',
  'TextDelta',
  'ToolCall',
]);

const BACKGROUND_TASK_LINE = /^Background task (done|failed|blocked|timed out|cancelled|lost|started|update):/i;

function addToStreamingMessage(
  env: FrameEnv,
  chatKey: string,
  turnId: string | undefined,
  prefix: MessageIdPrefix,
  change: (m: ChatMessage) => ChatMessage,
): void {
  const store = env.state();
  const target = streamingMessageOfTurn(env.state().agentMessages[chatKey] ?? [], turnId);
  if (target) {
    store.updateMessages(chatKey, (list) => list.map((m) => (m.id === target.id ? change(m) : m)));
    return;
  }
  const now = env.now();
  const fresh: ChatMessage = {
    id: messageId(prefix, now),
    role: 'assistant',
    content: '',
    timestamp: new Date(now),
    streaming: true,
    streamingStartTime: new Date(now),
  };
  if (turnId) fresh.turnId = turnId;
  store.addMessageToAgent(chatKey, change(fresh));
}

/** Applies one parsed socket frame to a chat. Frames outside the catalogue only keep the turn alive. */
export function applyFrame(env: FrameEnv, chatKey: string, raw: RawFrame): void {
  const frame: InboundFrame | null = readInboundFrame(raw);
  const eventType = 'event_type' in (frame ?? {}) ? (frame as { event_type: string }).event_type : undefined;

  // 1. Anything the service sends shows the turn is alive.
  const delay = frame && eventType === 'ModelRetrying' && (frame as { delay_ms?: number }).delay_ms;
  env.watchdog.touch(chatKey, typeof delay === 'number' && delay > 0 ? delay : 0);
  if (!frame) return;

  const store = env.state();
  const now = env.now();
  const local = isDesktopChannel(frame);

  // 2. Retry notices.
  if ('event_type' in frame && frame.event_type === 'ModelRetrying') {
    // A sign-in failure is reported by its own frames; retrying it is not news.
    if (frame.error === 'authentication_failed') return;
    const id = retryNoticeId(chatKey);
    const content = retryNoticeText(frame.engine, frame.attempt, frame.max_attempts);
    store.updateMessages(chatKey, (list) => {
      const at = list.findIndex((m) => m.id === id);
      if (at < 0) return [...list, { id, role: 'system', content, timestamp: new Date(now) }];
      if (list[at].content === content) return list;
      const copy = [...list];
      copy[at] = { ...list[at], content };
      return copy;
    });
    env.contentSignal(chatKey);
    return;
  }
  if (('type' in frame && (frame.type === 'turn_result' || frame.type === 'error')) || (eventType && CLEARS_RETRY_NOTICE.has(eventType))) {
    removeRetryNotices(env, chatKey);
  }

  // 3–4. Frames keyed by `type`.
  if ('type' in frame) {
    if (frame.type === 'turn_result') {
      applyTurnEnd(env, chatKey, frame, false);
      return;
    }
    env.record(chatKey).answered = undefined;
    settleRunningTools(env, chatKey, 'done');
    // The turn is over: its reply stops streaming and keeps the text it showed.
    for (const m of (env.state().agentMessages[chatKey] ?? []).filter(isStreamingAssistant)) {
      if (!frame.turn_id || !m.turnId || m.turnId === frame.turn_id) finalizeMessage(env, chatKey, m.id, { settleTools: false });
    }
    store.clearPermissionRequests(chatKey);
    store.addMessageToAgent(chatKey, systemMessage('error', frame.message || 'Turn error', now, 'warning'));
    stopWaiting(env, chatKey);
    env.contentSignal(chatKey);
    return;
  }

  // 5. Frames keyed by `event_type`.
  const agentId = agentOfChatKey(chatKey);
  const desk = !isMainChatKey(chatKey);
  switch (frame.event_type) {
    case 'TurnCompleted':
    case 'TurnAnswered':
      applyTurnEnd(env, chatKey, frame, frame.event_type === 'TurnAnswered');
      return;

    case 'TurnSteered':
    case 'TurnSteerLeft':
      if (!frame.steer_id) return;
      store.setSteerState(chatKey, frame.steer_id, frame.event_type === 'TurnSteered' ? 'taken' : 'left');
      if (frame.event_type === 'TurnSteerLeft' && local) {
        // The steer runs as a turn of its own next; the chat waits for it.
        store.setThinking(chatKey, true);
        env.watchdog.start(chatKey);
      }
      return;

    case 'TurnStarted': {
      const session = frame.session_slug ?? sessionSlugOfChatKey(chatKey);
      if (session === 'main' || isDeskSlug(session)) env.announceTurnStart(chatKeyOf(agentId, session));
      return;
    }

    case 'TurnCancelled': {
      env.record(chatKey).answered = undefined;
      settleRunningTools(env, chatKey, 'cancelled');
      store.clearPermissionRequests(chatKey);
      for (const m of (env.state().agentMessages[chatKey] ?? []).filter(isStreamingAssistant)) {
        finalizeMessage(env, chatKey, m.id, { settleTools: false });
      }
      if (local) stopWaiting(env, chatKey);
      env.contentSignal(chatKey);
      return;
    }

    case 'TurnFailed': {
      const turnId = frame.turn_id;
      if (!turnId) return;
      const record = env.record(chatKey);
      if (record.seenTurns.includes(turnId)) {
        if (record.answered?.turnId === turnId) record.answered = undefined;
        return;
      }
      env.flushBatchers();
      const target = (env.state().agentMessages[chatKey] ?? []).find((m) => isStreamingAssistant(m) && m.turnId === turnId);
      if (target) finalizeMessage(env, chatKey, target.id, { settleTools: true });
      if (frame.channel === 'desktop' && !frame.conversation_id) {
        store.addMessageToAgent(
          chatKey,
          systemMessage('error', 'The agent couldn’t answer your last message. Send it again.', now, 'warning'),
        );
      }
      store.clearPermissionRequests(chatKey);
      if (local) stopWaiting(env, chatKey);
      noteSeenTurn(record, turnId);
      env.contentSignal(chatKey);
      return;
    }

    case 'PermissionRequest': {
      if (!frame.tool_use_id) return;
      const request: PendingPermission = {
        event_type: 'PermissionRequest',
        tool_use_id: frame.tool_use_id,
        tool_name: frame.tool_name ?? text(raw.tool) ?? 'tool',
        input_summary: frame.input_summary ?? '',
        tool_input: frame.tool_input ?? {},
        timestamp: frameTime(frame.timestamp, now),
      };
      if (frame.turn_id) request.turn_id = frame.turn_id;
      store.addPermissionRequest(chatKey, request);
      env.attentionSignal(chatKey);
      return;
    }

    case 'PermissionResolved':
      if (frame.tool_use_id) store.removePermissionRequest(chatKey, frame.tool_use_id);
      return;

    case 'LimitFallbackRequest': {
      if (!frame.request_id) return;
      const request: PendingLimitFallback = {
        event_type: 'LimitFallbackRequest',
        request_id: frame.request_id,
        reset_hint: frame.reset_hint ?? null,
        message: frame.message ?? '',
        timestamp: frameTime(frame.timestamp, now),
      };
      if (frame.turn_id) request.turn_id = frame.turn_id;
      store.addLimitFallbackRequest(chatKey, request);
      env.attentionSignal(chatKey);
      return;
    }

    case 'TextDelta': {
      if (!frame.text || frame.sidechain === true) return;
      const piece = frame.text;
      const target = streamingTargetOf(env.state().agentMessages[chatKey] ?? NO_MESSAGES, frame.turn_id);
      if (target) {
        store.appendStreamPreviewInAgent(chatKey, target.id, piece);
        return;
      }
      const reply: ChatMessage = {
        id: messageId('assistant', now),
        role: 'assistant',
        content: '',
        timestamp: new Date(now),
        streaming: true,
        streamingStartTime: new Date(now),
        streamPreview: piece,
      };
      if (frame.turn_id) reply.turnId = frame.turn_id;
      store.addMessageToAgent(chatKey, reply);
      if (local) stopWaiting(env, chatKey);
      env.contentSignal(chatKey);
      return;
    }

    case 'TextBlock':
      return;

    case 'ToolCall': {
      env.flushPreviewBatcher();
      const name = frame.tool_name ?? text(raw.tool) ?? 'tool';
      const call: ToolCall = { name, status: 'running', brief: briefOf(name, frame.tool_input), startedAt: now };
      if (frame.tool_use_id) call.toolUseId = frame.tool_use_id;
      if (frame.tool_input) call.input = frame.tool_input;
      if (frame.parent_tool_use_id) call.parentToolUseId = frame.parent_tool_use_id;
      addToStreamingMessage(env, chatKey, frame.turn_id, 'tools', (m) => {
        const placed = call.parentToolUseId ? call : { ...call, textAt: stripLoadSentinels(m.streamPreview ?? '').length };
        return { ...m, toolCalls: [...(m.toolCalls ?? []), placed] };
      });
      env.contentSignal(chatKey);
      return;
    }

    case 'ToolResult': {
      const name = frame.tool_name ?? text(raw.tool);
      const matches = (c: ToolCall) =>
        c.status === 'running' && (frame.tool_use_id ? c.toolUseId === frame.tool_use_id : c.name === name);
      const status: ToolCallStatus = frame.is_error === true ? 'error' : 'done';
      store.updateMessages(chatKey, (list) => {
        const at = list.findIndex((m) => m.toolCalls?.some(matches));
        if (at < 0) return list;
        const copy = [...list];
        const m = list[at];
        copy[at] = { ...m, toolCalls: m.toolCalls?.map((c) => (matches(c) ? { ...c, status, endedAt: now } : c)) };
        return copy;
      });
      return;
    }

    case 'ContextInjected': {
      const chip: ContextChip = {
        source_path: frame.source_path ?? '',
        ok: frame.ok !== false,
        kind: frame.kind === 'read' ? 'read' : 'load',
      };
      if (frame.reason !== undefined) chip.reason = frame.reason;
      if (frame.detail !== undefined) chip.detail = frame.detail;
      addToStreamingMessage(env, chatKey, frame.turn_id, 'inject', (m) => ({
        ...m,
        contextChips: [...(m.contextChips ?? []), chip],
      }));
      env.contentSignal(chatKey);
      return;
    }

    case 'AgentLifecycle': {
      // Agent-wide news reaches every socket of the agent; the main chat tells it once.
      if (desk && !frame.session_slug) return;
      const line = frame.detail || `Agent ${frame.state ?? text(raw.event) ?? ''}`;
      store.addMessageToAgent(chatKey, systemMessage(BACKGROUND_TASK_LINE.test(line) ? 'task' : 'lifecycle', line, now));
      env.contentSignal(chatKey);
      return;
    }

    case 'ConfigReloaded': {
      if (desk && !frame.session_slug) return;
      const changes = Array.isArray(frame.changes) ? frame.changes.join(', ') : 'config updated';
      store.addMessageToAgent(chatKey, systemMessage('config', `Config reloaded: ${changes}`, now));
      env.contentSignal(chatKey);
      return;
    }

    case 'AuthFallbackEngaged':
      store.addMessageToAgent(
        chatKey,
        systemMessage(
          'auth_fallback',
          frame.message || 'Subscription unavailable — continuing on your API key (token billing).',
          now,
          'billing',
        ),
      );
      env.contentSignal(chatKey);
      return;

    case 'AuthFallbackUnavailable':
      store.addMessageToAgent(
        chatKey,
        systemMessage(
          'auth_fallback_unavailable',
          frame.message || 'Subscription unavailable and no fallback API key is set. Add one in Settings to continue.',
          now,
          'warning',
        ),
      );
      env.contentSignal(chatKey);
      return;

    case 'LimitFallbackEngaged':
    case 'SessionLimitReached': {
      const turnId = frame.turn_id;
      if (turnId) {
        const pending = env.state().agentPendingLimitFallbacks[chatKey] ?? {};
        for (const request of Object.values(pending)) {
          if (request.turn_id === turnId) store.removeLimitFallbackRequest(chatKey, request.request_id);
        }
      }
      if (frame.event_type === 'LimitFallbackEngaged') {
        store.addMessageToAgent(
          chatKey,
          systemMessage('limit_fallback', frame.message || 'Running on API key (usage limit reached).', now, 'billing'),
        );
        env.contentSignal(chatKey);
      }
      return;
    }

    case 'LimitFallbackUnavailable':
      store.addMessageToAgent(
        chatKey,
        systemMessage(
          'limit_fallback_unavailable',
          frame.message || 'Usage limit reached and no fallback API key is set. Add one in Settings to continue.',
          now,
          'warning',
        ),
      );
      env.contentSignal(chatKey);
      return;

    case 'BridgeCompleted':
      if (typeof frame.model === 'string') store.noteRanModel(agentId, frame.model);
      return;

    case 'BridgeError': {
      if (local) stopWaiting(env, chatKey);
      for (const m of (env.state().agentMessages[chatKey] ?? []).filter(isStreamingAssistant)) {
        finalizeMessage(env, chatKey, m.id, { settleTools: false });
      }
      settleRunningTools(env, chatKey, 'done');
      store.clearPermissionRequests(chatKey);
      store.addMessageToAgent(chatKey, systemMessage('bridge_err', frame.message || 'Bridge error', now, 'warning'));
      env.contentSignal(chatKey);
      return;
    }
  }
}
