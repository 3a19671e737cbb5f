import type { AgentRecord } from '../../../conversations/store/agentRecord';
import type { DeleteAgentAnswer, DeleteAgentOptions } from '../../../foundation/api/types';

/** The provider sign-in state the frame hands through to the providers tab. */
export interface FrameSignIn {
  connected: boolean;
  authSignedOut: boolean;
  authMessage: string | null;
  signingIn: boolean;
  onClaudeLogin: () => Promise<boolean>;
}

export interface SettingsFrameProps extends FrameSignIn {
  isOpen: boolean;
  onClose: () => void;
  activeAgentId: string;
  /** The tab "General" removes an agent through this. */
  onDeleteAgent: (slug: string, options?: DeleteAgentOptions) => Promise<DeleteAgentAnswer | null>;
}

/** What every tab body is given. Agent tabs always have an agent; installation tabs may not. */
export interface TabBodyProps {
  /** The configured agent, with local overrides applied. */
  agent: AgentRecord | null;
  /** Its slug, or empty without an agent. */
  slug: string;
  /** Its display name, or "This agent". */
  agentName: string;
  frame: Omit<SettingsFrameProps, 'isOpen' | 'activeAgentId'>;
  /** Makes another agent the configured one (after a deletion, for instance). */
  chooseAgent: (agentId: string) => void;
  /** A short confirmation in the corner, shown above the frame. */
  showToast: (message: string) => void;
}
