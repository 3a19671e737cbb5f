import { useEffect, useId, useState } from 'react';
import { roomAddressSlug } from '../../foundation/client/errors';
import { Markdown } from '../chat/markdown/Markdown';
import { WorkGroup } from '../chat/WorkGroup';
import type { RoomTurn } from '../store/roomTurns';
import type { RoomLimitNotice, RoomLiveEntry, RoomMessage } from '../store/types';
import { stripLoadSentinels } from '../timeline/text';
import { ParticipantAvatar, participantName, type AgentsBySlug } from './participants';
import { roomLineTime, turnElapsed } from './roomRules';

/** Live text as it streams: folded behind a toggle, open by default only while it streams. */
export function LiveOutputPanel({ preview, streaming, startOpen = streaming }: { preview: string; streaming: boolean; startOpen?: boolean }) {
  const [open, setOpen] = useState(startOpen);
  const panelId = useId();
  useEffect(() => {
    if (!streaming) setOpen(false);
  }, [streaming]);
  const text = stripLoadSentinels(preview);
  if (!text.trim()) return null;
  return (
    <div className="live-output">
      <button
        type="button"
        className="live-output-toggle"
        aria-expanded={open}
        aria-controls={panelId}
        title={open ? 'Hide live output' : 'Show live output'}
        onClick={() => setOpen(!open)}
      >
        <span className={streaming ? 'live-output-dot pulse' : 'live-output-dot'} aria-hidden="true" />
        {streaming ? 'Streaming…' : 'Output'}
        <span aria-hidden="true">{open ? '▼' : '▶'}</span>
      </button>
      {open && (
        <pre className="live-output-text" id={panelId}>
          {text}
        </pre>
      )}
    </div>
  );
}

function Who({ address, agents, size = 22 }: { address: string; agents: AgentsBySlug; size?: number }) {
  const person = roomAddressSlug(address) === null;
  return (
    <>
      <ParticipantAvatar address={address} agents={agents} size={size} />
      <span className={person ? 'room-line-name is-person' : 'room-line-name'}>{participantName(address, agents)}</span>
    </>
  );
}

/** One line of the transcript, drawn by its kind. */
export function TranscriptLine({ message, agents, streamingPref }: { message: RoomMessage; agents: AgentsBySlug; streamingPref: boolean }) {
  if (message.kind === 'system') {
    return (
      <li className="room-line is-system">
        <span className="room-pill">{message.body}</span>
      </li>
    );
  }
  if (message.kind === 'silence') {
    return (
      <li className="room-line is-silence">
        <Who address={message.sender} agents={agents} size={18} />
        <em>stayed silent</em>
      </li>
    );
  }
  const time = roomLineTime(message.at);
  const report = message.kind === 'report';
  const answer = (message.answer ?? '').trim();
  const withAnswer = streamingPref && message.kind === 'text' && answer !== '';
  // A body that says no more than the answer is not worth a panel of its own.
  const showBody = withAnswer && message.body.trim() !== answer;
  return (
    <li className={report ? 'room-line is-bubble is-report' : 'room-line is-bubble'} data-sender={message.sender}>
      <header className="room-line-head">
        <Who address={message.sender} agents={agents} />
        {report && <span className="room-tag">report</span>}
        {time && (
          <time className="room-line-time" dateTime={message.at} title={time.tooltip}>
            {time.text}
          </time>
        )}
      </header>
      {showBody && <LiveOutputPanel preview={message.body} streaming={false} />}
      <Markdown text={withAnswer ? message.answer! : message.body} />
    </li>
  );
}

/** An agent's live work and text, as far as the preferences show them. */
export function LiveWork({ entry, verbose, streamingPref, streaming }: { entry: RoomLiveEntry | undefined; verbose: boolean; streamingPref: boolean; streaming: boolean }) {
  if (!entry) return null;
  return (
    <>
      {verbose && entry.toolCalls.length > 0 && <WorkGroup calls={entry.toolCalls} running={streaming} />}
      {streamingPref && <LiveOutputPanel preview={entry.preview} streaming={streaming} />}
    </>
  );
}

/** Live output of an agent whose turn is no longer in flight but whose message has not come yet. */
export function LiveBubble({ slug, entry, agents, verbose, streamingPref }: { slug: string; entry: RoomLiveEntry; agents: AgentsBySlug; verbose: boolean; streamingPref: boolean }) {
  return (
    <li className="room-line is-bubble is-live">
      <header className="room-line-head">
        <Who address={`agent:${slug}`} agents={agents} />
      </header>
      <LiveWork entry={entry} verbose={verbose} streamingPref={streamingPref} streaming={false} />
    </li>
  );
}

/** A speaker whose turn is in flight: their live output, the bouncing dots and how long it has run. */
export function TurnInFlight({ turn, live, agents, now, verbose, streamingPref }: {
  turn: RoomTurn;
  live: RoomLiveEntry | undefined;
  agents: AgentsBySlug;
  now: number;
  verbose: boolean;
  streamingPref: boolean;
}) {
  const elapsed = turnElapsed(turn.startedAt, now);
  return (
    <li className="room-line is-bubble is-in-flight" data-speaker={turn.speaker}>
      <header className="room-line-head">
        <Who address={turn.speaker} agents={agents} />
      </header>
      {roomAddressSlug(turn.speaker) !== null && <LiveWork entry={live} verbose={verbose} streamingPref={streamingPref} streaming />}
      <div className="room-thinking" role="status">
        <span className="typing-dots" aria-hidden="true">
          <span />
          <span />
          <span />
        </span>
        Thinking…{elapsed && ` ${elapsed}`}
      </div>
    </li>
  );
}

/** A usage-limit question raised in a room; only the agent's own chat can answer it. */
export function LimitNotice({ notice, agents, onOpenChat }: { notice: RoomLimitNotice; agents: AgentsBySlug; onOpenChat: (slug: string) => void }) {
  const name = agents[notice.agentSlug]?.name || notice.agentSlug;
  return (
    <li className="room-line is-notice">
      <section className="decision-card" aria-label={`${name} waits on a plan limit`}>
        <div className="decision-eyebrow">
          <span className="decision-badge">plan limit</span>
        </div>
        <h3 className="decision-title">
          <Who address={`agent:${notice.agentSlug}`} agents={agents} size={24} />
        </h3>
        <p className="decision-explain">This turn is waiting on a decision, and it can only be answered in {name}’s own chat.</p>
        {notice.message && <p className="decision-explain">{notice.message}</p>}
        <div className="decision-actions">
          <button type="button" className="button" onClick={() => onOpenChat(notice.agentSlug)}>
            Open {name}’s chat
          </button>
        </div>
      </section>
    </li>
  );
}
