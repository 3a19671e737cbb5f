import { useState } from 'react';
import Avatar from '../../beings/Avatar';
import { api } from '../../foundation/api';
import type { AgentRecord } from '../store/agentRecord';
import type { PendingLimitFallback, PendingPermission } from '../store/types';
import { useChatStore } from '../store/useChatStore';
import { prettifyToolName } from '../timeline/tools';
import { changesFiles, permissionExplanations, permissionSummary } from './permissionTexts';

function Spinner() {
  return <span className="spinner" aria-hidden="true" />;
}

interface Choice {
  label: string;
  decision: 'allow' | 'deny';
  scope: 'once' | 'session';
  title?: string;
  quiet?: boolean;
}

/** Runs one decision at a time; a failure keeps the card and shows `failureText`. */
function useDecision(run: (choice: Choice) => Promise<void>, tag: string, failureText: string) {
  const [busy, setBusy] = useState<Choice | null>(null);
  const [error, setError] = useState<string | null>(null);
  const choose = async (choice: Choice) => {
    if (busy) return;
    setBusy(choice);
    setError(null);
    try {
      await run(choice);
    } catch (failure) {
      console.error(`[${tag}] decision failed:`, failure);
      setError(failureText);
      setBusy(null);
    }
  };
  return { busy, error, choose };
}

function ChoiceButtons({ choices, busy, choose }: { choices: Choice[]; busy: Choice | null; choose: (c: Choice) => void }) {
  return (
    <div className="decision-actions">
      {choices.map((choice) => (
        <button
          key={choice.label}
          type="button"
          className={choice.quiet ? 'button button--quiet' : 'button'}
          title={choice.title}
          disabled={busy !== null}
          aria-busy={busy === choice}
          onClick={() => choose(choice)}
        >
          {busy === choice && <Spinner />}
          {choice.label}
        </button>
      ))}
    </div>
  );
}

const PERMISSION_CHOICES: Choice[] = [
  { label: 'Allow once', decision: 'allow', scope: 'once' },
  {
    label: 'Allow in this chat until restart',
    decision: 'allow',
    scope: 'session',
    title: 'Don’t ask again for this tool in the chat that asked, until the agent restarts',
    quiet: true,
  },
  { label: 'Deny', decision: 'deny', scope: 'once', quiet: true },
];

export interface PermissionCardProps {
  agentId: string;
  chatKey: string;
  request: PendingPermission;
  agentConfig: AgentRecord | undefined;
  roomId?: string | null;
}

/** An agent asks before it uses a tool; the answer goes to the agent through the service. */
export function PermissionCard({ agentId, chatKey, request, agentConfig, roomId }: PermissionCardProps) {
  const [details, setDetails] = useState(false);
  const { busy, error, choose } = useDecision(
    async (choice) => {
      await api.decidePermission(agentId, request.tool_use_id, choice.decision, choice.scope);
      const store = useChatStore.getState();
      if (roomId) store.removeRoomPermissionRequest(roomId, request.tool_use_id);
      store.removePermissionRequest(chatKey, request.tool_use_id);
    },
    'PermissionCard',
    'Could not reach the agent — try again.',
  );
  const tool = request.tool_name;
  const display = prettifyToolName(tool);
  const summary = permissionSummary(request.input_summary, request.tool_input);
  const hasInput = Object.keys(request.tool_input).length > 0;
  const [once, session] = permissionExplanations(tool, agentConfig?.name);
  return (
    <section className="decision-card" aria-label={`${agentConfig?.name || 'The agent'} asks to use ${display}`}>
      <div className="decision-eyebrow">
        <span>Needs you</span>
        {changesFiles(tool) && <span className="decision-badge is-warning">Changes files or runs code</span>}
      </div>
      <h2 className="decision-title">
        <Avatar agent={agentConfig} size={24} />
        {agentConfig?.name || 'Agent'} wants to run {display}
      </h2>
      {summary && <pre className="decision-summary">{summary}</pre>}
      {hasInput && (
        <>
          <button type="button" className="work-toggle" aria-expanded={details} onClick={() => setDetails(!details)}>
            {details ? 'Hide details' : 'Show details'}
          </button>
          {details && <pre className="work-call-input">{JSON.stringify(request.tool_input, null, 2)}</pre>}
        </>
      )}
      <p className="decision-explain">{once}</p>
      <p className="decision-explain">{session}</p>
      <ChoiceButtons choices={PERMISSION_CHOICES} busy={busy} choose={choose} />
      {error && (
        <p className="decision-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}

const LIMIT_CHOICES: Choice[] = [
  {
    label: 'Continue on API key',
    decision: 'allow',
    scope: 'once',
    title: 'Run on your API key (billed per token) until the limit resets',
  },
  { label: 'Stop', decision: 'deny', scope: 'once', title: 'Stop and wait for the subscription limit to reset', quiet: true },
];

export interface LimitFallbackCardProps {
  agentId: string;
  chatKey: string;
  request: PendingLimitFallback;
  agentConfig: AgentRecord | undefined;
}

/** The subscription limit is reached: go on, metered, or stop until it resets. */
export function LimitFallbackCard({ agentId, chatKey, request, agentConfig }: LimitFallbackCardProps) {
  const { busy, error, choose } = useDecision(
    async (choice) => {
      await api.decidePermission(agentId, request.request_id, choice.decision, choice.scope);
      useChatStore.getState().removeLimitFallbackRequest(chatKey, request.request_id);
    },
    'LimitFallbackCard',
    'Could not reach the agent - try again.',
  );
  return (
    <section className="decision-card" aria-label={`${agentConfig?.name || 'The agent'} hit the subscription limit`}>
      <div className="decision-eyebrow">
        <span>Needs you</span>
        <span className="decision-badge">Metered</span>
      </div>
      <h2 className="decision-title">
        <Avatar agent={agentConfig} size={24} />
        {agentConfig?.name || 'Agent'} hit the subscription limit
      </h2>
      <p className="decision-explain">{request.message || 'Usage limit reached. Continue on API key (metered spend) or Stop?'}</p>
      <ChoiceButtons choices={LIMIT_CHOICES} busy={busy} choose={choose} />
      {error && (
        <p className="decision-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
