// What `useTolveConnection` gives the chat view, the composer and the settings views.

import type { DeleteAgentAnswer, DeleteAgentOptions, ChatRow } from '../api/types';
import type { AgentRecord } from '../../conversations/store/agentRecord';
import type { ChatMessage, MessageAttachment } from '../../conversations/timeline/types';
import type { CreateAgentInput, CreateAgentResult } from '../../agents/creation';

/** The active agent's start-up state as the chat view draws it. */
export type AgentGateKind = 'reconnecting' | 'failed' | 'disabled' | 'crashed' | 'stopped';

export interface AgentGate {
  kind: AgentGateKind;
  retryCount: number;
}

/** The service's supervision state of one agent, as the 3-second poll reads it. */
export interface AgentStatusRecord {
  status: string;
  supervisor: 'ok' | 'failed';
  restartCount: number;
}

/**
 * A file already uploaded to the agent's inbox: `filepath` is the name the service stored it
 * under (else the file's name), `type` its MIME type, `previewUrl` the staged object URL that the
 * sent message owns from then on.
 */
export type SendAttachment = MessageAttachment;

/** Where a chat stands in the service's history: older messages to load, a load under way, its failure. */
export interface HistoryView {
  hasOlder: boolean;
  loading: boolean;
  error: string | null;
}

/** Starts an agent on the service; `startAgent` by default, `enableAgent` for a re-enable. */
export type StartOperation = (slug: string) => Promise<void>;

export interface TolveConnection {
  /** The active agent's main socket state. */
  connected: boolean;
  connecting: boolean;
  agentNotRunning: boolean;
  /** The active chat waits for the agent's reply to begin. */
  thinking: boolean;
  /** The active chat's messages; an empty list when none. */
  messages: readonly ChatMessage[];
  /** The roster in display order, with local name and emoji overrides applied. */
  agents: AgentRecord[];
  activeAgentId: string;
  activeAgent: AgentRecord | undefined;
  gate: AgentGate;
  authSignedOut: boolean;
  authMessage: string | null;
  signingIn: boolean;
  /** Starts the desktop Claude sign-in; gives true when signed in. */
  handleClaudeLogin: () => Promise<boolean>;
  /**
   * Sends a text to an agent's chat (its active chat unless `chatKey` names one of its chats).
   * Gives false when the text did not reach the agent (the chat then says why).
   */
  handleSend: (text: string, agentId: string, attachments?: readonly SendAttachment[], chatKey?: string) => Promise<boolean>;
  /** Stops the active chat's turn and hands the last sent text back to the composer. */
  handleStop: () => void;
  handleSwitchAgent: (agentId: string) => void;
  handleStartAgent: (slug: string, start?: StartOperation) => Promise<void>;
  /** Disables an agent at once; a failure reaches the caller. */
  handleEmergencyStop: (slug: string) => Promise<void>;
  handleReEnable: (slug: string) => Promise<void>;
  /** Creates and starts an agent, adds it and makes it active; a failure reaches the caller. */
  handleCreateAgent: (input: CreateAgentInput) => Promise<CreateAgentResult>;
  /** Deletes an agent on the service and drops it here; a failure other than not-found reaches the caller. */
  handleDeleteAgent: (slug: string, options?: DeleteAgentOptions) => Promise<DeleteAgentAnswer | null>;
  /** Starts a new session in the active chat. */
  clearChat: () => void;
  /** Deletes a chat row of an agent; a failure reaches the caller. */
  deleteChat: (agentId: string, row: ChatRow) => Promise<void>;
  /** Text to put back into the composer after a stop, or null. */
  restoreText: string | null;
  handleRestoreConsumed: () => void;
  /** Rises when the active chat should follow its end (if the user is near it). */
  forceScrollCounter: number;
  /** Rises when the active chat should scroll to its end regardless. */
  attentionScrollCounter: number;
  /** The active chat's place in the service's history. */
  history: HistoryView;
  /** Loads the active chat's older messages from the service. */
  loadOlderHistory: () => void;
}
