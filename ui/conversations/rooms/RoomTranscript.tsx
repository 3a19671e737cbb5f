import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { usePrefersReducedMotion } from '../../beings/reducedMotion';
import type { RoomRecord } from '../../foundation/api/types';
import { PermissionCard } from '../chat/DecisionCards';
import { isNearEnd } from '../chat/scroll';
import { EMPTY_ROOM_TURNS, roomTurnsInFlight } from '../store/roomTurns';
import type { PendingPermission, RoomLimitNotice } from '../store/types';
import { EMPTY_PENDING, transcriptOf, useChatStore } from '../store/useChatStore';
import { useAgentsBySlug } from './participants';
import { isClosedRoom } from './roomRules';
import { LimitNotice, LiveBubble, TranscriptLine, TurnInFlight } from './TranscriptParts';

const REFRESH_MS = 30_000;

function EmptyRoom({ closed }: { closed: boolean }) {
  return (
    <div className="room-empty">
      <svg className="room-empty-icon" viewBox="0 0 24 24" width="32" height="32" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinejoin="round" aria-hidden="true">
        <path d="M4 5.5h16v10H9l-5 4v-14z" />
      </svg>
      <p>{closed ? 'This room ended with nothing said.' : 'Waiting for the first turn…'}</p>
    </div>
  );
}

/** Re-renders every 30 seconds while `active`, so turn times advance. */
function useClock(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return undefined;
    setNow(Date.now());
    const timer = window.setInterval(() => setNow(Date.now()), REFRESH_MS);
    return () => window.clearInterval(timer);
  }, [active]);
  return now;
}

/** One room's transcript, its open questions and the turns in flight, following the end while the user is there. */
export function RoomTranscript({ room, onOpenAgentChat }: { room: RoomRecord; onOpenAgentChat: (slug: string) => void }) {
  const roomId = room.id;
  const transcript = useChatStore((s) => transcriptOf(s, roomId));
  const turnsAll = useChatStore((s) => s.roomSpeakers[roomId] ?? EMPTY_ROOM_TURNS);
  const permissionMap = useChatStore((s) => s.roomPendingPermissions[roomId] ?? EMPTY_PENDING);
  const noticeMap = useChatStore((s) => s.roomLimitNotices[roomId] ?? EMPTY_PENDING);
  const live = useChatStore((s) => s.roomLive[roomId]);
  const verbose = useChatStore((s) => s.verbose);
  const streamingPref = useChatStore((s) => s.streaming);
  const agents = useAgentsBySlug();
  const permissions = useMemo(() => Object.values(permissionMap) as PendingPermission[], [permissionMap]);
  const notices = useMemo(() => Object.values(noticeMap) as RoomLimitNotice[], [noticeMap]);
  const turns = roomTurnsInFlight(room, turnsAll);
  const now = useClock(turns.length > 0);
  const closed = isClosedRoom(room);

  // Agents with live output but no turn in flight (their turn ended before its message came).
  const idleLive = useMemo(() => {
    if (closed || !live) return [];
    const speaking = new Set(turns.map((t) => t.speaker));
    return Object.entries(live).filter(
      ([slug, entry]) => !speaking.has(`agent:${slug}`) && ((verbose && entry.toolCalls.length > 0) || (streamingPref && entry.preview.trim() !== '')),
    );
  }, [closed, live, turns, verbose, streamingPref]);

  const scroller = useRef<HTMLDivElement>(null);
  const nearEnd = useRef(true);
  const reducedMotion = usePrefersReducedMotion();
  const toEnd = (smooth: boolean) => {
    const element = scroller.current;
    if (!element) return;
    if (typeof element.scrollTo === 'function') element.scrollTo({ top: element.scrollHeight, behavior: smooth && !reducedMotion ? 'smooth' : 'auto' });
    else element.scrollTop = element.scrollHeight;
  };
  const toEndRef = useRef(toEnd);
  toEndRef.current = toEnd;
  useEffect(() => {
    nearEnd.current = true;
    const timer = window.setTimeout(() => toEndRef.current(false), 30);
    return () => window.clearTimeout(timer);
  }, [roomId]);
  const hasLines = transcript.length > 0;
  useEffect(() => {
    if (!hasLines) return undefined;
    const timer = window.setTimeout(() => toEndRef.current(false), 50);
    return () => window.clearTimeout(timer);
  }, [hasLines]);
  useLayoutEffect(() => {
    if (nearEnd.current) toEndRef.current(true);
  }, [transcript, permissions, notices, turns, live]);

  const empty = transcript.length === 0 && turns.length === 0 && permissions.length === 0 && notices.length === 0 && idleLive.length === 0;
  return (
    <div
      className="room-transcript"
      ref={scroller}
      role="log"
      aria-label="Room transcript"
      // A transcript of plain bubbles holds nothing to tab to; the arrow keys scroll it once it has the focus.
      tabIndex={0}
      onScroll={(event) => {
        nearEnd.current = isNearEnd(event.currentTarget);
      }}
    >
      {empty ? (
        <EmptyRoom closed={closed} />
      ) : (
        <ol className="room-lines">
          {transcript.map((message) => (
            <TranscriptLine key={message.seq} message={message} agents={agents} streamingPref={streamingPref} />
          ))}
          {permissions.map((request) => (
            <li key={request.tool_use_id} className="room-line is-notice">
              <PermissionCard
                agentId={request.agentSlug ?? ''}
                chatKey={request.agentSlug ?? ''}
                request={request}
                agentConfig={agents[request.agentSlug ?? '']}
                roomId={roomId}
              />
            </li>
          ))}
          {notices.map((notice) => (
            <LimitNotice key={notice.request_id} notice={notice} agents={agents} onOpenChat={onOpenAgentChat} />
          ))}
          {idleLive.map(([slug, entry]) => (
            <LiveBubble key={`live-${slug}`} slug={slug} entry={entry} agents={agents} verbose={verbose} streamingPref={streamingPref} />
          ))}
          {turns.map((turn) => (
            <TurnInFlight
              key={turn.speaker}
              turn={turn}
              live={live?.[turn.speaker.slice('agent:'.length)]}
              agents={agents}
              now={now}
              verbose={verbose}
              streamingPref={streamingPref}
            />
          ))}
        </ol>
      )}
    </div>
  );
}
