import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../foundation/api';
import type { HistoryMessage, SessionRow } from '../../foundation/api/types';
import { errorText } from '../../foundation/client/errors';

export const HISTORY_PAGE = 50;
/** How often a watched conversation is read again for new messages. */
export const WATCH_MS = 3_000;

export interface ReadOnlySource {
  agentId: string;
  /** A session the agent holds on another channel (or a routine's), watched live. */
  sessionSlug?: string;
  /** A fixed conversation, such as an archived desktop chat. */
  conversationId?: string;
}

export interface ReadOnlyHistory {
  loading: boolean;
  error: string | null;
  /** The session is no longer in the agent's list. */
  unlisted: boolean;
  session: SessionRow | null;
  messages: HistoryMessage[];
  hasEarlier: boolean;
  earlierError: string | null;
  loadEarlier: () => void;
  /** Past conversations of the session, oldest first. */
  earlierThreads: string[];
  /** The thread shown: the session's current one unless an earlier one was picked. */
  thread: string | null;
  pickThread: (conversationId: string | null) => void;
  /** Since when the agent has been answering in the session, while it does. */
  thinkingSince: number | null;
}

/** One conversation's history, read-only: a page at a time backwards, and new messages as they come while watched. */
export function useReadOnlyHistory(source: ReadOnlySource): ReadOnlyHistory {
  const { agentId, sessionSlug, conversationId } = source;
  const [state, setState] = useState({ loading: true, error: null as string | null, unlisted: false });
  const [session, setSession] = useState<SessionRow | null>(null);
  const [messages, setMessages] = useState<HistoryMessage[]>([]);
  const [hasEarlier, setHasEarlier] = useState(false);
  const [earlierError, setEarlierError] = useState<string | null>(null);
  const [threads, setThreads] = useState<string[]>([]);
  const [picked, setPicked] = useState<string | null>(null);
  const [thinkingSince, setThinkingSince] = useState<number | null>(null);
  const generation = useRef(0);
  const shownRef = useRef(messages);
  shownRef.current = messages;
  const current = session?.conversation_id ?? conversationId ?? null;
  const thread = picked ?? current;

  // The session row: its conversation, whether the agent answers there now, and its earlier threads.
  const readSession = useCallback(async () => {
    if (!sessionSlug) return;
    const [rows, instances] = await Promise.all([api.listSessions(agentId), api.listSessionInstances(agentId, sessionSlug).catch(() => [])]);
    const row = rows.find((r) => r.slug === sessionSlug) ?? null;
    setSession(row);
    setState((s) => ({ ...s, unlisted: row === null }));
    setThinkingSince((since) => (row?.running ? (since ?? Date.now()) : null));
    const ids = instances.map((i) => i.conversation_id).filter((id) => id !== row?.conversation_id);
    setThreads((old) => (old.join() === ids.join() ? old : ids));
  }, [agentId, sessionSlug]);

  useEffect(() => {
    setSession(null);
    setPicked(null);
    setThreads([]);
    setState({ loading: true, error: null, unlisted: false });
    readSession().catch((failure) => setState({ loading: false, error: errorText(failure), unlisted: false }));
  }, [readSession, conversationId]);

  // The latest page of the thread shown, then new messages every few seconds while it is the live one.
  useEffect(() => {
    if (!thread) {
      if (!sessionSlug) setState({ loading: false, error: null, unlisted: false });
      return undefined;
    }
    const mine = ++generation.current;
    setMessages([]);
    setEarlierError(null);
    setState((s) => ({ ...s, loading: true, error: null }));
    api
      .getHistory(agentId, thread, { latest: true, limit: HISTORY_PAGE, includeTools: true })
      .then((page) => {
        if (mine !== generation.current) return;
        setMessages(page);
        setHasEarlier(page.length >= HISTORY_PAGE);
        setState((s) => ({ ...s, loading: false }));
      })
      .catch((failure) => mine === generation.current && setState((s) => ({ ...s, loading: false, error: errorText(failure) })));
    if (!sessionSlug || picked) return undefined;
    const timer = window.setInterval(() => {
      void readSession().catch(() => undefined);
      const shown = shownRef.current;
      const after = shown.length ? shown[shown.length - 1]!.seq : undefined;
      api
        .getHistory(agentId, thread, { afterSeq: after, includeTools: true })
        .then((fresh) => {
          if (mine !== generation.current || fresh.length === 0) return;
          setMessages((now) => [...now, ...fresh.filter((m) => !now.some((n) => n.seq === m.seq))]);
        })
        .catch(() => undefined);
    }, WATCH_MS);
    return () => window.clearInterval(timer);
  }, [agentId, thread, sessionSlug, picked, readSession]);

  const loadEarlier = () => {
    if (!thread || messages.length === 0) return;
    const mine = generation.current;
    setEarlierError(null);
    api
      .getHistory(agentId, thread, { beforeSeq: messages[0]!.seq, latest: true, limit: HISTORY_PAGE, includeTools: true })
      .then((page) => {
        if (mine !== generation.current) return;
        setMessages((shown) => [...page, ...shown]);
        setHasEarlier(page.length >= HISTORY_PAGE);
      })
      .catch((failure) => setEarlierError(errorText(failure)));
  };

  return {
    loading: state.loading,
    error: state.error,
    unlisted: state.unlisted,
    session,
    messages,
    hasEarlier,
    earlierError,
    loadEarlier,
    earlierThreads: threads,
    thread,
    pickThread: setPicked,
    thinkingSince,
  };
}
