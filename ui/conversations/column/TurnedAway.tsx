import { useState } from 'react';
import { api } from '../../foundation/api';
import type { TurnedAwayEntry } from '../../foundation/api/types';
import { errorText } from '../../foundation/client/errors';
import { relativeAge } from './sessionRows';

export interface TurnedAwayProps {
  agentId: string;
  agentName: string;
  entries: readonly TurnedAwayEntry[];
  error: string | null;
  now: number;
  onDecided: (key: string) => void;
}

const channelName = (channel: string | undefined) => (channel === 'telegram' ? 'Telegram' : 'WhatsApp');

function Entry({ entry, props }: { entry: TurnedAwayEntry; props: TurnedAwayProps }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const title = entry.name || entry.subject || entry.key;
  const age = entry.last_seen ? relativeAge(new Date(entry.last_seen * 1000).toISOString(), props.now) : '';
  const decide = async (action: 'allow' | 'dismiss') => {
    setBusy(true);
    setError(null);
    try {
      const answer = await api.decideTurnedAway(props.agentId, entry.key, action);
      if (action === 'allow' && answer.live === false) setNote(`Allowed — takes effect when ${props.agentName} starts.`);
      else props.onDecided(entry.key);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };
  if (note) {
    return (
      <li className="turned-away" role="status">
        {note}
      </li>
    );
  }
  return (
    <li className="turned-away">
      <div className="turned-away-head">
        <span className="column-row-title">{title}</span>
        {age && <span className="column-row-age">{age}</span>}
      </div>
      {entry.name && entry.subject && <span className="column-row-sub">{entry.subject}</span>}
      <span className="column-row-sub">
        {channelName(entry.channel)}
        {' · '}
        {entry.kind === 'group' ? `Last message from ${entry.last_sender ?? 'someone'}` : `“${entry.preview ?? ''}”`}
      </span>
      {entry.channel === 'telegram' && <span className="column-row-sub">Add them under Settings → Channels → Telegram.</span>}
      <div className="turned-away-actions">
        {entry.channel === 'whatsapp' && entry.can_allow && (
          <button type="button" className="button button--small" disabled={busy} onClick={() => void decide('allow')}>
            Allow
          </button>
        )}
        <button type="button" className="button button--small button--quiet" disabled={busy} onClick={() => void decide('dismiss')}>
          Dismiss
        </button>
      </div>
      {error && (
        <p className="column-row-error" role="alert">
          {error}
        </p>
      )}
    </li>
  );
}

/** Senders the agent turned away on a channel, to let in or forget. */
export function TurnedAway(props: TurnedAwayProps) {
  if (props.entries.length === 0 && !props.error) return null;
  return (
    <section className="column-section" aria-label="Turned away">
      <h3 className="column-group-title">Turned away · {props.entries.length}</h3>
      {props.error && <p className="column-note is-error">{props.error}</p>}
      <ul className="column-rows">
        {props.entries.map((entry) => (
          <Entry key={entry.key} entry={entry} props={props} />
        ))}
      </ul>
    </section>
  );
}
