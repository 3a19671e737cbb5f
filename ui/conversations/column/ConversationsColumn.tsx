import { useEffect, useMemo, useRef } from 'react';
import type { ChatRow } from '../../foundation/api/types';
import { currentTimeZone } from '../../foundation/connection/helpers';
import type { AgentRecord } from '../store/agentRecord';
import { ChatRows } from './ChatRows';
import { mergeRoutines } from './routines';
import { RoutinesGroup } from './Routines';
import { groupSessions, splitWatching } from './sessionRows';
import { RoomsGroup, WatchingTray } from './SessionGroups';
import { TurnedAway } from './TurnedAway';
import { useColumnLists } from './useColumnLists';
import './column.css';

export interface ConversationsColumnProps {
  agentId: string;
  agentName: string;
  agent: AgentRecord | undefined;
  variant: 'side' | 'overlay';
  onClose: () => void;
  onDeleteChat: (agentId: string, row: ChatRow) => Promise<void>;
}

/** Every conversation an agent holds: its desktop chats, what it says on other channels, its rooms and routines. */
export function ConversationsColumn(props: ConversationsColumnProps) {
  const { agentId, agentName, variant, onClose } = props;
  const { lists, loadError, stale, chatsError, turnedAwayError, refresh, dropTurnedAway } = useColumnLists(agentId);
  const now = Date.now();
  const clock = { now, userZone: currentTimeZone() };
  const sorted = useMemo(() => {
    if (!lists) return null;
    const { watching, groups } = splitWatching(groupSessions(lists.sessions));
    const scheduled = groups.find((g) => g.key === 'scheduled')?.rows ?? [];
    return {
      watching,
      rooms: groups.find((g) => g.key === 'rooms')?.rows ?? [],
      routines: mergeRoutines(lists.routines, scheduled),
    };
  }, [lists]);

  // Opened over the chat, the column takes the focus and gives it back when it closes.
  const closeButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (variant !== 'overlay') return undefined;
    const previous = document.activeElement as HTMLElement | null;
    closeButton.current?.focus();
    return () => {
      if (previous?.isConnected) previous.focus();
    };
  }, [variant]);

  useEffect(() => {
    if (variant !== 'overlay') return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [variant, onClose]);

  const chosen = () => {
    if (variant === 'overlay') onClose();
  };
  const rowsProps = { agentId, now, quiet: stale, onChosen: chosen, onChanged: refresh };
  const empty = lists && sorted && lists.chats.length === 0 && sorted.watching.length === 0 && sorted.rooms.length === 0 && sorted.routines.length === 0;

  return (
    <>
      {variant === 'overlay' && <div className="column-scrim" aria-hidden="true" onClick={onClose} />}
      <aside className={`conversations-column is-${variant}`} aria-label="Conversations">
        <header className="column-head">
          <div className="column-head-text">
            <h2>Conversations</h2>
            <span className="column-agent">{agentName}</span>
          </div>
          {variant === 'side' ? (
            <button type="button" className="modal-close column-close" aria-label="Collapse conversations" title="Collapse (reopen from Conversations in the header)" onClick={onClose}>
              «
            </button>
          ) : (
            <button ref={closeButton} type="button" className="modal-close column-close" aria-label="Close conversations" title="Close" onClick={onClose}>
              ×
            </button>
          )}
        </header>
        <div className="column-body">
          {!lists && !loadError && <p className="column-note" role="status">Loading…</p>}
          {!lists && loadError && <p className="column-note is-error">Couldn’t load conversations: {loadError}</p>}
          {lists && stale && <p className="column-note is-warning" role="status">Can’t reach {agentName} right now — status may be out of date.</p>}
          {empty && <p className="column-note">No conversations yet.</p>}
          {lists && sorted && (
            <>
              <ChatRows
                agentId={agentId}
                agent={props.agent}
                rows={lists.chats}
                error={chatsError}
                quiet={stale}
                onChanged={refresh}
                onChosen={chosen}
                onDeleteChat={props.onDeleteChat}
              />
              <WatchingTray rows={sorted.watching} props={rowsProps} />
              <RoomsGroup rows={sorted.rooms} props={rowsProps} />
              <RoutinesGroup entries={sorted.routines} agentId={agentId} clock={clock} quiet={stale} onChosen={chosen} />
              <TurnedAway agentId={agentId} agentName={agentName} entries={lists.turnedAway} error={turnedAwayError} now={now} onDecided={dropTurnedAway} />
            </>
          )}
        </div>
      </aside>
    </>
  );
}
