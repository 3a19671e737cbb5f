import { useEffect, useRef, useState, type ReactNode } from 'react';
import Avatar from '../../beings/Avatar';
import { api } from '../../foundation/api';
import type { ConfigError } from '../../foundation/api/types';
import { errorText } from '../../foundation/client/errors';
import type { AgentGate } from '../../foundation/connection/types';
import type { AgentRecord } from '../store/agentRecord';
import { blockingErrors, configErrorText, fixingAdvice, type Segment, type StartupEnding } from './startupTexts';

const ERRORS_POLL_MS = 5000;

/** The agent's blocking configuration errors, read now and every 5 seconds while `watch` holds. */
function useBlockingErrors(slug: string, watch: boolean): ConfigError[] {
  const [errors, setErrors] = useState<ConfigError[]>([]);
  useEffect(() => {
    setErrors([]);
    if (!watch || !slug) return;
    let live = true;
    const read = () =>
      api.getAgentConfigErrors(slug).then(
        (answer) => live && setErrors(blockingErrors(answer.config_errors)),
        () => {
          // A failed read keeps what was shown; the next round tries again.
        },
      );
    void read();
    const timer = window.setInterval(read, ERRORS_POLL_MS);
    return () => {
      live = false;
      window.clearInterval(timer);
    };
  }, [slug, watch]);
  return errors;
}

function Sentence({ segments }: { segments: readonly Segment[] }) {
  return (
    <p className="startup-advice">
      {segments.map((s, i) => ('code' in s ? <code key={i}>{s.code}</code> : <span key={i}>{s.text}</span>))}
    </p>
  );
}

function ErrorList({ errors, lead, ending, name }: { errors: ConfigError[]; lead: string; ending: StartupEnding; name: string }) {
  return (
    <div className="startup-errors">
      <p>{lead}</p>
      <ul>
        {errors.map((error, i) => (
          <li key={`${error.field}-${i}`}>
            <code>{error.field}</code> — {configErrorText(error)}
          </li>
        ))}
      </ul>
      {fixingAdvice(
        errors.map((e) => e.field),
        ending,
        name,
      ).map((segments, i) => (
        <Sentence key={i} segments={segments} />
      ))}
    </div>
  );
}

export interface StartupCardProps {
  agent: AgentRecord | undefined;
  gate: AgentGate;
  /** Starts the agent (Start, Retry, Restart now). */
  onStart: () => Promise<void>;
  onReEnable: () => Promise<void>;
  /** Set when the user has just stopped the agent from elsewhere: the card's action takes the focus once shown. */
  takeFocus?: boolean;
  onFocusTaken?: () => void;
}

/** What stands in place of the messages while the agent is not running, with what can be done about it. */
export function StartupCard({ agent, gate, onStart, onReEnable, takeFocus = false, onFocusTaken }: StartupCardProps) {
  const name = agent?.name || 'The agent';
  const watch = gate.kind === 'crashed' || gate.kind === 'failed' || gate.kind === 'stopped';
  const errors = useBlockingErrors(agent?.slug ?? '', watch);
  const [running, setRunning] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const card = useRef<HTMLElement>(null);
  useEffect(() => {
    if (!takeFocus) return;
    const action = card.current?.querySelector<HTMLButtonElement>('button:not([disabled])');
    if (!action) return;
    action.focus();
    onFocusTaken?.();
  }, [takeFocus, gate.kind]);
  const run = async (action: () => Promise<void>) => {
    setRunning(true);
    setFailure(null);
    try {
      await action();
    } catch (error) {
      setFailure(errorText(error, 'Action failed'));
    } finally {
      setRunning(false);
    }
  };
  const button = (label: string, busyLabel: string, action: () => Promise<void>, small = false) => (
    <button
      type="button"
      className={small ? 'button button--quiet button--small' : 'button'}
      disabled={running}
      onClick={() => void run(action)}
    >
      {running ? busyLabel : label}
    </button>
  );

  let title: string;
  let body: ReactNode;
  let actions: ReactNode = null;
  switch (gate.kind) {
    case 'reconnecting':
      title = 'Reconnecting…';
      body = <p>{name} is coming back online.</p>;
      actions = (
        <p className="startup-wait">
          <span className="spinner" aria-hidden="true" /> One moment
        </p>
      );
      break;
    case 'crashed':
      title = `Crashed · retrying${gate.retryCount > 0 ? ` (${gate.retryCount})` : ''}`;
      body = errors.length ? (
        <ErrorList errors={errors} lead={`${name} can’t start because of what is in its tolve.yaml:`} ending="crashed" name={name} />
      ) : (
        <p>{name} stopped unexpectedly. It’s being restarted automatically — no action needed.</p>
      );
      actions = (
        <div className="startup-actions">
          <span className="startup-wait">
            <span className="spinner" aria-hidden="true" /> Restarting…
          </span>
          {button('Restart now', 'Restarting…', onStart, true)}
        </div>
      );
      break;
    case 'failed':
      title = `${name} couldn’t stay running`;
      body = (
        <>
          <p>
            It stopped after repeated restart attempts, so automatic retrying has paused. Retry to give it another go — this resets
            the restart budget.
          </p>
          {errors.length > 0 && <ErrorList errors={errors} lead="What is stopping it is in its tolve.yaml:" ending="failed" name={name} />}
        </>
      );
      actions = button('Retry', 'Retrying…', onStart);
      break;
    case 'disabled':
      title = 'Stopped by you';
      body = (
        <p>
          You stopped {name}. Its background activity — crons, heartbeats, and inbox — stays paused until you re-enable it.
        </p>
      );
      actions = button('Re-enable', 'Re-enabling…', onReEnable);
      break;
    default:
      title = `${name} is not running`;
      body = (
        <>
          <p>Start the agent to begin chatting.</p>
          {errors.length > 0 && (
            <ErrorList errors={errors} lead="It can’t start until this is fixed in its tolve.yaml:" ending="stopped" name={name} />
          )}
        </>
      );
      actions = button(`Start ${name}`, 'Starting…', onStart);
  }

  return (
    <section ref={card} className="startup-card" data-gate={gate.kind} aria-live="polite">
      <div className="startup-figure">
        {gate.kind === 'failed' ? (
          <span className="startup-alert" aria-hidden="true">
            ⚠
          </span>
        ) : (
          <Avatar agent={agent} size={72} />
        )}
      </div>
      <h2>{title}</h2>
      {body}
      {actions}
      {failure && (
        <p className="startup-failure" role="alert">
          {failure}
        </p>
      )}
    </section>
  );
}
