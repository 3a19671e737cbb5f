import { useEffect, useMemo, useState } from 'react';
import { MessageBubble } from '../chat/MessageBubble';
import type { AgentRecord } from '../store/agentRecord';
import { useChatStore } from '../store/useChatStore';
import { historyToMessages } from '../timeline/history';
import type { ChatMessage } from '../timeline/types';
import { splitGroupTurn } from './groupTurn';
import { rowTitle, watchChannelOf, watchKindLabel } from './sessionRows';
import { useReadOnlyHistory, type ReadOnlySource } from './useReadOnlyHistory';
import './column.css';

export function BackToChat({ agentName }: { agentName: string }) {
  return (
    <button
      type="button"
      className="button button--quiet button--small"
      onClick={() => {
        const store = useChatStore.getState();
        store.setActiveSessionSlug(null);
        store.setActiveArchivedChat(null);
      }}
    >
      ← Back to {agentName}’s chat
    </button>
  );
}

function GroupTurnBubble({ message, sender }: { message: ChatMessage; sender: string | undefined }) {
  const turn = splitGroupTurn(message.content)!;
  return (
    <div className="group-turn">
      {turn.earlier.length > 0 && (
        <details className="group-turn-earlier">
          <summary>Earlier in the group · {turn.earlier.length}</summary>
          <ul>
            {turn.earlier.map((line, i) => (
              <li key={i}>{line}</li>
            ))}
          </ul>
        </details>
      )}
      <MessageBubble message={{ ...message, content: turn.current }} agentConfig={undefined} side="left" label={sender} />
    </div>
  );
}

function Thinking({ name, since }: { name: string; since: number }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, []);
  return (
    <p className="read-only-thinking" role="status">
      <span className="column-mark is-running pulse" aria-hidden="true" /> {name} is thinking · {Math.max(0, Math.round((now - since) / 1000))}s
    </p>
  );
}

export interface ReadOnlyConversationProps {
  source: ReadOnlySource;
  agent: AgentRecord | undefined;
  /** A title known before the session is read, such as an archived chat's. */
  title?: string;
  /** Lines under the title, such as an archived chat's ids. */
  details?: string;
}

/** A conversation the user can read but not write in: another channel's, a routine's, or an archived chat. */
export function ReadOnlyConversation({ source, agent, title, details }: ReadOnlyConversationProps) {
  const view = useReadOnlyHistory(source);
  const [threadsOpen, setThreadsOpen] = useState(false);
  const messages = useMemo(() => historyToMessages(view.messages), [view.messages]);
  const agentName = agent?.name || 'the agent';
  const head = view.session ? rowTitle(view.session) : null;
  // In a direct conversation the other side has one name; in a group each line names its sender.
  const sender = view.session?.chat_type?.endsWith('_dm') ? head?.title : undefined;
  const kind = view.session && watchChannelOf(view.session) ? watchKindLabel(view.session) : null;
  const watching = !!source.sessionSlug && view.thread === (view.session?.conversation_id ?? null);

  return (
    <div className="read-only" role="region" aria-label="Read-only conversation">
      <div className="read-only-bar">
        <BackToChat agentName={agentName} />
        <div className="read-only-title">
          <h2>{title ?? head?.title ?? source.sessionSlug}</h2>
          <span className="column-row-sub">{[kind, details, 'Read only'].filter(Boolean).join(' · ')}</span>
        </div>
        {watching && !view.unlisted && <span className="read-only-live">Watching live</span>}
      </div>
      <div className="read-only-body">
        {view.earlierThreads.length > 0 && (
          <div className="read-only-threads">
            <button type="button" className="column-toggle" aria-expanded={threadsOpen} onClick={() => setThreadsOpen(!threadsOpen)}>
              Earlier threads · {view.earlierThreads.length}
            </button>
            {threadsOpen && (
              <ul>
                {[null, ...view.earlierThreads].map((id, i) => (
                  <li key={id ?? 'current'}>
                    <button type="button" className="column-toggle" aria-current={view.thread === (id ?? view.session?.conversation_id) ? 'true' : undefined} onClick={() => view.pickThread(id)}>
                      {id === null ? 'The current thread' : `Thread ${i}`}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </div>
        )}
        {view.unlisted && <p className="column-note">This conversation is no longer listed.</p>}
        {view.error && <p className="column-note is-error">Couldn’t load this conversation: {view.error}</p>}
        {view.loading && !view.error && <p className="column-note" role="status">Loading conversation…</p>}
        {!view.loading && !view.error && messages.length === 0 && !view.unlisted && <p className="column-note">No messages yet.</p>}
        {view.hasEarlier && (
          <button type="button" className="column-toggle" onClick={view.loadEarlier}>
            Load earlier
          </button>
        )}
        {view.earlierError && <p className="column-note is-error">Couldn’t load earlier messages: {view.earlierError}</p>}
        <div className="message-column">
          {messages.map((message) =>
            message.role === 'user' && splitGroupTurn(message.content) ? (
              <GroupTurnBubble key={message.id} message={message} sender={sender} />
            ) : (
              <MessageBubble key={message.id} message={message} agentConfig={agent} label={message.role === 'user' ? sender : undefined} />
            ),
          )}
        </div>
        {view.thinkingSince !== null && <Thinking name={agentName} since={view.thinkingSince} />}
      </div>
    </div>
  );
}
