import type { AgentState } from '../sidebar/rules';
import './status.css';

export const AGENT_STATUS_WORDS: Record<AgentState, string> = {
  working: 'Working',
  waiting: 'Waiting on you',
  idle: 'Idle',
  off: 'Off',
  error: 'Stuck',
};

export type ToolCallStatus = 'running' | 'done' | 'error' | 'cancelled' | 'pending';

export const TOOL_STATUS_WORDS: Record<ToolCallStatus, string> = {
  running: 'running',
  done: 'done',
  error: 'failed',
  cancelled: 'stopped',
  pending: 'queued',
};

function toolStatus(status: string): ToolCallStatus {
  return status in TOOL_STATUS_WORDS ? (status as ToolCallStatus) : 'done';
}

export interface AgentStatusProps {
  status: AgentState;
  /** Replaces the word, e.g. "Disconnected" with the error state. */
  text?: string;
  className?: string;
}

/** A chip with a coloured dot and the agent's state in words. */
export function AgentStatus({ status, text, className }: AgentStatusProps) {
  return (
    <span className={['agent-status', `is-${status}`, className ?? ''].filter(Boolean).join(' ')} data-status={status}>
      <span className="agent-status-dot" aria-hidden="true" />
      {text ?? AGENT_STATUS_WORDS[status]}
    </span>
  );
}

/** Read out only: ", running" after a tool's name. Unknown values read as done. */
export function StatusWord({ status }: { status: string }) {
  return <span className="visually-hidden">, {TOOL_STATUS_WORDS[toolStatus(status)]}</span>;
}

/** The small icon beside a tool call; the spinner and the queued circle are hidden from screen readers. */
export function ToolStatusIcon({ status }: { status: string }) {
  const kind = toolStatus(status);
  return (
    <span className={`tool-status-icon is-${kind}`} data-status={kind} aria-hidden="true">
      {kind === 'running' && <span className="tool-status-ring" />}
      {kind === 'pending' && <span className="tool-status-queued" />}
      {kind === 'done' && (
        <svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" strokeWidth="2.5" strokeLinecap="round" strokeLinejoin="round">
          <path d="M5 12.5l4.5 4.5L19 7.5" />
        </svg>
      )}
      {kind === 'error' && (
        <svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
          <circle cx="12" cy="12" r="9" />
          <path d="M12 7.5v5.5M12 16.5v.01" />
        </svg>
      )}
      {kind === 'cancelled' && (
        <svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" strokeWidth="2">
          <circle cx="12" cy="12" r="9" />
          <rect x="9" y="9" width="6" height="6" rx="1" fill="currentColor" stroke="none" />
        </svg>
      )}
    </span>
  );
}
