// The agent socket's frame catalogue: what the interface sends on an agent's chat socket and
// what the service streams back. The socket itself hands parsed objects through untouched;
// `readInboundFrame` is the checked edge that turns one of them into a typed frame.

/** Session slug of an agent's main chat, and a socket's default. */
export const DESKTOP_SESSION_SLUG = 'main';
/** Channel name of this interface; frames without a channel also belong to it. */
export const DESKTOP_CHANNEL = 'desktop';

// ---------------------------------------------------------------------------------------------
// Outbound (interface → service)

/** A file already stored in the agent's inbox with `uploadToInbox`. */
export interface OutboundAttachment {
  /** The name under which the service stored the file. */
  inbox: string;
  /** The name the user's file had. */
  filename: string;
  mime_type: string;
}

export interface OutboundChatFrame {
  message: string;
  /** Only for a chat other than the main chat. */
  session_slug?: string;
  /** Only when not empty. */
  attachments?: OutboundAttachment[];
}

/** Builds the one outbound frame, leaving out the members that must be absent. */
export function buildOutboundFrame(
  message: string,
  sessionSlug?: string | null,
  attachments?: readonly OutboundAttachment[] | null,
): OutboundChatFrame {
  const frame: OutboundChatFrame = { message };
  if (sessionSlug && sessionSlug !== DESKTOP_SESSION_SLUG) frame.session_slug = sessionSlug;
  if (attachments && attachments.length > 0) frame.attachments = [...attachments];
  return frame;
}

// ---------------------------------------------------------------------------------------------
// Inbound (service → interface)

/** Members that many frames carry. */
export interface FrameCommon {
  turn_id?: string;
  /** Absent or "desktop" for this interface; other channels (messengers) otherwise. */
  channel?: string;
  session_slug?: string;
  conversation_id?: string;
  timestamp?: string | number;
}

/** Positions (Unicode code points of `response`) at which each tool use happened. */
export type ToolTextAt = Record<string, number>;

interface TurnEndMembers extends FrameCommon {
  response?: string;
  answer?: string;
  tool_text_at?: ToolTextAt;
}

export interface TurnResultFrame extends TurnEndMembers {
  type: 'turn_result';
}
export interface ErrorFrame extends FrameCommon {
  type: 'error';
  message?: string;
}
export interface TurnCompletedFrame extends TurnEndMembers {
  event_type: 'TurnCompleted';
}
export interface TurnAnsweredFrame extends TurnEndMembers {
  event_type: 'TurnAnswered';
}
export interface TurnStartedFrame extends FrameCommon {
  event_type: 'TurnStarted';
}
export interface TurnFailedFrame extends FrameCommon {
  event_type: 'TurnFailed';
}
export interface TurnCancelledFrame extends FrameCommon {
  event_type: 'TurnCancelled';
}
export interface TurnSteeredFrame extends FrameCommon {
  event_type: 'TurnSteered';
  steer_id?: string;
}
export interface TurnSteerLeftFrame extends FrameCommon {
  event_type: 'TurnSteerLeft';
  steer_id?: string;
}
export interface TextDeltaFrame extends FrameCommon {
  event_type: 'TextDelta';
  text?: string;
  /** True for text of a helper, which is not shown. */
  sidechain?: boolean;
}
export interface TextBlockFrame extends FrameCommon {
  event_type: 'TextBlock';
}
export interface ToolCallFrame extends FrameCommon {
  event_type: 'ToolCall';
  tool_name?: string;
  tool_input?: Record<string, unknown>;
  tool_use_id?: string;
  /** Set for a tool used by a helper. */
  parent_tool_use_id?: string;
}
export interface ToolResultFrame extends FrameCommon {
  event_type: 'ToolResult';
  tool_name?: string;
  tool_use_id?: string;
  is_error?: boolean;
}
export interface ContextInjectedFrame extends FrameCommon {
  event_type: 'ContextInjected';
  source_path?: string;
  reason?: string;
  ok?: boolean;
  detail?: string;
  kind?: 'read' | 'load' | string;
}
export interface PermissionRequestFrame extends FrameCommon {
  event_type: 'PermissionRequest';
  tool_use_id?: string;
  tool_name?: string;
  input_summary?: string;
  tool_input?: Record<string, unknown>;
}
export interface PermissionResolvedFrame extends FrameCommon {
  event_type: 'PermissionResolved';
  tool_use_id?: string;
}
export interface LimitFallbackRequestFrame extends FrameCommon {
  event_type: 'LimitFallbackRequest';
  request_id?: string;
  reset_hint?: string;
  message?: string;
}
export interface LimitFallbackEngagedFrame extends FrameCommon {
  event_type: 'LimitFallbackEngaged';
  message?: string;
}
export interface LimitFallbackUnavailableFrame extends FrameCommon {
  event_type: 'LimitFallbackUnavailable';
  message?: string;
}
export interface SessionLimitReachedFrame extends FrameCommon {
  event_type: 'SessionLimitReached';
}
export interface AuthFallbackEngagedFrame extends FrameCommon {
  event_type: 'AuthFallbackEngaged';
  message?: string;
}
export interface AuthFallbackUnavailableFrame extends FrameCommon {
  event_type: 'AuthFallbackUnavailable';
  message?: string;
}
export interface ModelRetryingFrame extends FrameCommon {
  event_type: 'ModelRetrying';
  delay_ms?: number;
  attempt?: number;
  max_attempts?: number;
  engine?: 'claude' | 'codex' | 'gemini' | string;
  error?: string;
}
export interface AgentLifecycleFrame extends FrameCommon {
  event_type: 'AgentLifecycle';
  state?: string;
  detail?: string;
}
export interface ConfigReloadedFrame extends FrameCommon {
  event_type: 'ConfigReloaded';
  changes?: string[];
}
export interface BridgeCompletedFrame extends FrameCommon {
  event_type: 'BridgeCompleted';
  model?: string;
}
export interface BridgeErrorFrame extends FrameCommon {
  event_type: 'BridgeError';
  message?: string;
}

/** Frames keyed by `type`. */
export type TypedFrame = TurnResultFrame | ErrorFrame;

/** Frames keyed by `event_type`. */
export type EventFrame =
  | TurnCompletedFrame
  | TurnAnsweredFrame
  | TurnStartedFrame
  | TurnFailedFrame
  | TurnCancelledFrame
  | TurnSteeredFrame
  | TurnSteerLeftFrame
  | TextDeltaFrame
  | TextBlockFrame
  | ToolCallFrame
  | ToolResultFrame
  | ContextInjectedFrame
  | PermissionRequestFrame
  | PermissionResolvedFrame
  | LimitFallbackRequestFrame
  | LimitFallbackEngagedFrame
  | LimitFallbackUnavailableFrame
  | SessionLimitReachedFrame
  | AuthFallbackEngagedFrame
  | AuthFallbackUnavailableFrame
  | ModelRetryingFrame
  | AgentLifecycleFrame
  | ConfigReloadedFrame
  | BridgeCompletedFrame
  | BridgeErrorFrame;

export type InboundFrame = TypedFrame | EventFrame;
export type FrameType = TypedFrame['type'];
export type FrameEventType = EventFrame['event_type'];

/** A parsed JSON object exactly as it came off the socket. */
export type RawFrame = Record<string, unknown>;

// ---------------------------------------------------------------------------------------------
// The checked edge

type MemberKind = 'string' | 'number' | 'boolean' | 'object' | 'strings' | 'positions' | 'stamp';

const COMMON: Record<string, MemberKind> = {
  turn_id: 'string',
  channel: 'string',
  session_slug: 'string',
  conversation_id: 'string',
  timestamp: 'stamp',
};
const TURN_END: Record<string, MemberKind> = {
  response: 'string',
  answer: 'string',
  tool_text_at: 'positions',
};
const MESSAGE: Record<string, MemberKind> = { message: 'string' };
const STEER: Record<string, MemberKind> = { steer_id: 'string' };
const NONE: Record<string, MemberKind> = {};

const TYPE_MEMBERS: Record<FrameType, Record<string, MemberKind>> = {
  turn_result: TURN_END,
  error: MESSAGE,
};

const EVENT_MEMBERS: Record<FrameEventType, Record<string, MemberKind>> = {
  TurnCompleted: TURN_END,
  TurnAnswered: TURN_END,
  TurnStarted: NONE,
  TurnFailed: NONE,
  TurnCancelled: NONE,
  TurnSteered: STEER,
  TurnSteerLeft: STEER,
  TextDelta: { text: 'string', sidechain: 'boolean' },
  TextBlock: NONE,
  ToolCall: {
    tool_name: 'string',
    tool_input: 'object',
    tool_use_id: 'string',
    parent_tool_use_id: 'string',
  },
  ToolResult: { tool_name: 'string', tool_use_id: 'string', is_error: 'boolean' },
  ContextInjected: {
    source_path: 'string',
    reason: 'string',
    ok: 'boolean',
    detail: 'string',
    kind: 'string',
  },
  PermissionRequest: {
    tool_use_id: 'string',
    tool_name: 'string',
    input_summary: 'string',
    tool_input: 'object',
  },
  PermissionResolved: { tool_use_id: 'string' },
  LimitFallbackRequest: { request_id: 'string', reset_hint: 'string', message: 'string' },
  LimitFallbackEngaged: MESSAGE,
  LimitFallbackUnavailable: MESSAGE,
  SessionLimitReached: NONE,
  AuthFallbackEngaged: MESSAGE,
  AuthFallbackUnavailable: MESSAGE,
  ModelRetrying: {
    delay_ms: 'number',
    attempt: 'number',
    max_attempts: 'number',
    engine: 'string',
    error: 'string',
  },
  AgentLifecycle: { state: 'string', detail: 'string' },
  ConfigReloaded: { changes: 'strings' },
  BridgeCompleted: { model: 'string' },
  BridgeError: MESSAGE,
};

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function checkMember(kind: MemberKind, value: unknown): unknown {
  switch (kind) {
    case 'string':
    case 'number':
    case 'boolean':
      return typeof value === kind && (kind !== 'number' || Number.isFinite(value)) ? value : undefined;
    case 'stamp':
      return typeof value === 'string' || (typeof value === 'number' && Number.isFinite(value)) ? value : undefined;
    case 'object':
      return isPlainObject(value) ? value : undefined;
    case 'strings':
      return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : undefined;
    case 'positions': {
      if (!isPlainObject(value)) return undefined;
      // Positions that are not finite numbers are ignored, the others kept.
      const positions: ToolTextAt = {};
      for (const [id, at] of Object.entries(value)) {
        if (typeof at === 'number' && Number.isFinite(at)) positions[id] = at;
      }
      return positions;
    }
  }
}

function copyMembers(raw: RawFrame, members: Record<string, MemberKind>, into: Record<string, unknown>): void {
  for (const [name, kind] of Object.entries(members)) {
    if (!(name in raw)) continue;
    const checked = checkMember(kind, raw[name]);
    if (checked !== undefined) into[name] = checked;
  }
}

/**
 * Reads one socket frame. Gives null for anything that is not a frame of the catalogue (those
 * are ignored by the interface). Members of the wrong type are left out, so a reader can trust
 * every member that is present.
 */
export function readInboundFrame(raw: unknown): InboundFrame | null {
  if (!isPlainObject(raw)) return null;
  let members: Record<string, MemberKind> | undefined;
  const frame: Record<string, unknown> = {};
  if (typeof raw.type === 'string' && Object.hasOwn(TYPE_MEMBERS, raw.type)) {
    members = TYPE_MEMBERS[raw.type as FrameType];
    frame.type = raw.type;
  } else if (typeof raw.event_type === 'string' && Object.hasOwn(EVENT_MEMBERS, raw.event_type)) {
    members = EVENT_MEMBERS[raw.event_type as FrameEventType];
    frame.event_type = raw.event_type;
  }
  if (!members) return null;
  copyMembers(raw, COMMON, frame);
  copyMembers(raw, members, frame);
  return frame as unknown as InboundFrame;
}

/** True when a frame belongs to this interface's channel (absent or "desktop"). */
export function isDesktopChannel(frame: FrameCommon): boolean {
  return frame.channel === undefined || frame.channel === DESKTOP_CHANNEL;
}
