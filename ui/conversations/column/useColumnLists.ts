import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../foundation/api';
import type { ChatRow, RoutineRow, SessionRow, TurnedAwayEntry } from '../../foundation/api/types';
import { errorText } from '../../foundation/client/errors';

/** How often the column reads its lists again while it is shown. */
export const COLUMN_REFRESH_MS = 5_000;

export interface ColumnLists {
  chats: ChatRow[];
  sessions: SessionRow[];
  routines: RoutineRow[];
  turnedAway: TurnedAwayEntry[];
}

export interface ColumnListsState {
  lists: ColumnLists | null;
  /** The first read failed: nothing to show but this. */
  loadError: string | null;
  /** A later read failed while rows are shown: they may be out of date. */
  stale: boolean;
  chatsError: string | null;
  turnedAwayError: string | null;
  refresh: () => void;
  /** Takes an entry off the turned-away list once it has been decided. */
  dropTurnedAway: (key: string) => void;
}

const EMPTY: ColumnLists = { chats: [], sessions: [], routines: [], turnedAway: [] };

/** Reads an agent's chats, sessions, routines and turned-away senders, and reads them again every few seconds. */
export function useColumnLists(agentId: string): ColumnListsState {
  const [lists, setLists] = useState<ColumnLists | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [stale, setStale] = useState(false);
  const [chatsError, setChatsError] = useState<string | null>(null);
  const [turnedAwayError, setTurnedAwayError] = useState<string | null>(null);
  const latest = useRef(0);

  const read = useCallback(async () => {
    if (!agentId) return;
    const request = ++latest.current;
    const [chats, sessions, routines, turnedAway] = await Promise.allSettled([
      api.listChats(agentId),
      api.listSessions(agentId),
      api.listRoutines(agentId),
      api.listTurnedAway(agentId),
    ]);
    // Only the newest read may change what is shown.
    if (request !== latest.current) return;
    setChatsError(chats.status === 'rejected' ? errorText(chats.reason) : null);
    setTurnedAwayError(turnedAway.status === 'rejected' ? 'Can’t refresh this list right now.' : null);
    const failed = [chats, sessions, routines].find((r) => r.status === 'rejected') as PromiseRejectedResult | undefined;
    setLists((previous) => {
      if (failed && !previous) return null;
      const base = previous ?? EMPTY;
      return {
        chats: chats.status === 'fulfilled' ? chats.value : base.chats,
        sessions: sessions.status === 'fulfilled' ? sessions.value : base.sessions,
        routines: routines.status === 'fulfilled' ? routines.value : base.routines,
        turnedAway: turnedAway.status === 'fulfilled' ? turnedAway.value : base.turnedAway,
      };
    });
    setStale(failed !== undefined);
    setLoadError(failed ? errorText(failed.reason) : null);
  }, [agentId]);

  useEffect(() => {
    setLists(null);
    setLoadError(null);
    setStale(false);
    void read();
    const timer = window.setInterval(() => void read(), COLUMN_REFRESH_MS);
    return () => {
      window.clearInterval(timer);
      latest.current += 1;
    };
  }, [read]);

  const dropTurnedAway = useCallback((key: string) => {
    setLists((current) => (current ? { ...current, turnedAway: current.turnedAway.filter((e) => e.key !== key) } : current));
  }, []);

  return { lists, loadError, stale, chatsError, turnedAwayError, refresh: () => void read(), dropTurnedAway };
}
