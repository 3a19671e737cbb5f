import { useId, useMemo, useState } from 'react';
import { api } from '../../foundation/api';
import type { SessionRow } from '../../foundation/api/types';
import { useChatStore } from '../store/useChatStore';
import { ChannelIcon, FoldHeader, RowMarks } from './RowParts';
import { isFinishedRoomRow, relativeAge, roomIdFromSessionSlug, rowTitle, sessionRowShowsAge, watchChannelOf, watchKindLabel } from './sessionRows';

export interface SessionRowsProps {
  agentId: string;
  now: number;
  /** Marks are left out while the lists may be out of date. */
  quiet: boolean;
  onChosen: () => void;
  onChanged: () => void;
}

/**
 * Opens a session: its room when the room is known here, else its history, read-only. Resolves once
 * an unread session has been marked as read.
 */
export async function openSession(agentId: string, row: SessionRow): Promise<void> {
  const store = useChatStore.getState();
  const roomId = roomIdFromSessionSlug(row.slug);
  store.setActiveArchivedChat(null);
  if (roomId && store.rooms[roomId]) {
    store.setActiveSessionSlug(null);
    store.openRoomTab(roomId);
    return;
  }
  store.setActiveRoom(null);
  store.setActiveSessionSlug(row.slug);
  if (row.unread) await api.markSessionViewed(agentId, row.slug).catch(() => undefined);
}

function SessionRowButton({ row, props }: { row: SessionRow; props: SessionRowsProps }) {
  const roomId = roomIdFromSessionSlug(row.slug);
  const selected = useChatStore((s) => (roomId !== null && s.activeRoomId === roomId) || s.activeSessionSlug === row.slug);
  const { title, subtitle } = rowTitle(row);
  const channel = watchChannelOf(row);
  const age = sessionRowShowsAge(row) ? relativeAge(row.last_message_at, props.now) : '';
  return (
    <li className="column-row" data-session={row.slug}>
      <button
        type="button"
        className="column-row-main"
        aria-current={selected ? 'true' : undefined}
        onClick={() => {
          void openSession(props.agentId, row).then(() => row.unread && props.onChanged());
          props.onChosen();
        }}
      >
        {channel && <ChannelIcon channel={channel} />}
        <span className="column-row-text">
          <span className="column-row-title">{title}</span>
          <span className="column-row-sub">{[subtitle, channel ? watchKindLabel(row) : null].filter(Boolean).join(' · ')}</span>
        </span>
        {age && <span className="column-row-age">{age}</span>}
        {!props.quiet && <RowMarks running={!!row.running} unread={!!row.unread} />}
      </button>
    </li>
  );
}

/** The Telegram and WhatsApp conversations the agent holds, which the user can watch but not write in. */
export function WatchingTray({ rows, props }: { rows: readonly SessionRow[]; props: SessionRowsProps }) {
  const folded = useChatStore((s) => s.sessionGroupFolded.watching ?? false);
  const id = useId();
  if (rows.length === 0) return null;
  return (
    <section className="column-section is-watching" aria-label="Watching">
      <FoldHeader
        label={
          <>
            Watching <span className="column-note-inline">read only</span>
          </>
        }
        count={rows.length}
        folded={folded}
        running={!props.quiet && rows.some((r) => r.running)}
        controls={id}
        onToggle={() => useChatStore.getState().setSessionGroupFolded('watching', !folded)}
      />
      {!folded && (
        <ul className="column-rows" id={id}>
          {rows.map((row) => (
            <SessionRowButton key={row.slug} row={row} props={props} />
          ))}
        </ul>
      )}
    </section>
  );
}

/** The agent rooms this agent took part in; finished ones fold behind a toggle. */
export function RoomsGroup({ rows, props }: { rows: readonly SessionRow[]; props: SessionRowsProps }) {
  const folded = useChatStore((s) => s.sessionGroupFolded.rooms ?? true);
  const rooms = useChatStore((s) => s.rooms);
  const roomTabs = useChatStore((s) => s.roomTabs);
  const roomDismissed = useChatStore((s) => s.roomDismissed);
  const activeRoomId = useChatStore((s) => s.activeRoomId);
  const finished = useMemo(
    () => new Set(rows.filter((r) => isFinishedRoomRow(r, { rooms, roomTabs, roomDismissed, activeRoomId })).map((r) => r.slug)),
    [rows, rooms, roomTabs, roomDismissed, activeRoomId],
  );
  const [showFinished, setShowFinished] = useState(false);
  const id = useId();
  if (rows.length === 0) return null;
  const current = rows.filter((r) => !finished.has(r.slug));
  const done = rows.filter((r) => finished.has(r.slug));
  return (
    <section className="column-section" aria-label="Rooms">
      <FoldHeader
        label="Rooms"
        count={rows.length}
        folded={folded}
        running={!props.quiet && rows.some((r) => r.running)}
        controls={id}
        onToggle={() => useChatStore.getState().setSessionGroupFolded('rooms', !folded)}
      />
      {!folded && (
        <div id={id}>
          <ul className="column-rows">
            {(showFinished ? rows : current).map((row) => (
              <SessionRowButton key={row.slug} row={row} props={props} />
            ))}
          </ul>
          {done.length > 0 && (
            <button type="button" className="column-toggle" aria-expanded={showFinished} onClick={() => setShowFinished(!showFinished)}>
              {showFinished ? 'Hide finished rooms' : `Show ${done.length} finished room${done.length === 1 ? '' : 's'}`}
            </button>
          )}
        </div>
      )}
    </section>
  );
}
