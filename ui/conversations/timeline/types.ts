// Records that hold a conversation in the interface. Streamed events and the
// service's history both end up as these; the chat view draws them.

export type ToolKind =
  | 'read'
  | 'search'
  | 'command'
  | 'edit'
  | 'write'
  | 'fetch'
  | 'web'
  | 'plan'
  | 'subagent'
  | 'ask-agent'
  | 'other';

export type PlanStepStatus = 'pending' | 'in_progress' | 'completed';

export interface PlanStep {
  label: string;
  status: PlanStepStatus;
}

export interface ToolBrief {
  /** Usually a `ToolKind`; kept as text because stored briefs may name kinds this build doesn't know. */
  kind: string;
  key?: string;
  file?: string;
  description?: string;
  added?: number;
  removed?: number;
  plan?: { title?: string; steps: PlanStep[] };
  task?: { description: string; type?: string };
  ask?: { agent: string; goal: string };
}

/** "cancelled" when the user stopped the turn while the call ran. */
export type ToolCallStatus = 'running' | 'done' | 'error' | 'cancelled';

export interface ToolCall {
  name: string;
  toolUseId?: string;
  status: ToolCallStatus;
  input?: Record<string, unknown>;
  brief?: ToolBrief;
  /** Milliseconds since the epoch. */
  startedAt?: number;
  endedAt?: number;
  /** The delegating call (subagent or agent-to-agent ask) this call runs under. */
  parentToolUseId?: string;
  /** Position in the message content in UTF-16 code units; top-level calls only. */
  textAt?: number;
}

export interface ContextChip {
  source_path: string;
  reason?: string;
  ok: boolean;
  detail?: string;
  kind: 'read' | 'load';
}

export interface MessageAttachment {
  filename: string;
  filepath?: string;
  type: string;
  /** An object URL for images; owned by the message once it is sent. */
  previewUrl?: string;
}

export type SteerMode = 'steer' | 'interrupt' | 'queue';

export interface SteerInfo {
  id: string;
  mode: SteerMode;
  /** The service's steer state; "waiting" until the running turn takes it up. */
  state: string;
}

export type ChatRole = 'user' | 'assistant' | 'system';

export interface ChatMessage {
  id: string;
  role: ChatRole;
  content: string;
  timestamp: Date;
  variant?: 'warning' | 'billing';
  turnId?: string;
  streaming?: boolean;
  streamingStartTime?: Date;
  streamPreview?: string;
  streamingContent?: string;
  answer?: string;
  frozenSegment?: boolean;
  toolCalls?: ToolCall[];
  contextChips?: ContextChip[];
  attachments?: MessageAttachment[];
  steer?: SteerInfo;
}

export type TimelineItem =
  | { kind: 'text'; text: string }
  | { kind: 'work'; calls: ToolCall[] }
  | { kind: 'plan'; call: ToolCall }
  | { kind: 'delegate'; call: ToolCall; children: ToolCall[] };
