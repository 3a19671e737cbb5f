// Merging the service's room list into the store: records, tabs, the active
// room, unread activity and turns in flight, in one change.

import type { RoomRecord } from '../../foundation/api/types';
import { EMPTY_ROOM_TURNS, roomTurnOf, sameTurns, withTurn, type RoomTurn } from './roomTurns';
import type { ChatData } from './types';

type RoomState = Pick<
  ChatData,
  'rooms' | 'roomTabs' | 'roomDismissed' | 'activeRoomId' | 'roomActivity' | 'roomSeenActivity' | 'roomSpeakers' | 'roomsSynced'
>;

// Group rooms are reached from the sidebar, never from the tab strip.
const hasTabKind = (room: RoomRecord) => room.kind !== 'group';
const isClosed = (room: RoomRecord) => room.status === 'closed';

function sameNumbers(a: Readonly<Record<string, number>>, b: Readonly<Record<string, number>>): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((k) => a[k] === b[k]);
}

export function syncRoomsPatch(s: RoomState, list: readonly RoomRecord[]): Partial<ChatData> | null {
  // 1. Records, keeping the stored object whenever nothing in it changed.
  const rooms: Record<string, RoomRecord> = {};
  let roomsChanged = Object.keys(s.rooms).length !== list.length;
  for (const entry of list) {
    const { busy: _busy, ...record } = entry;
    const stored = s.rooms[record.id];
    if (stored && JSON.stringify(stored) === JSON.stringify(record)) {
      rooms[record.id] = stored;
    } else {
      rooms[record.id] = record;
      roomsChanged = true;
    }
  }
  const isNewAndClosed = (room: RoomRecord) => isClosed(room) && s.roomsSynced && !(room.id in s.rooms);

  // 2. Tabs.
  const tabs = s.roomTabs.filter((id) => rooms[id] && !s.roomDismissed[id] && hasTabKind(rooms[id]));
  for (const room of Object.values(rooms)) {
    if (s.roomDismissed[room.id] || !hasTabKind(room) || tabs.includes(room.id)) continue;
    if (!isClosed(room) || isNewAndClosed(room)) tabs.push(room.id);
  }
  const roomTabs = tabs.length === s.roomTabs.length && tabs.every((id, i) => id === s.roomTabs[i]) ? s.roomTabs : tabs;

  // 3. The active room.
  let activeRoomId = s.activeRoomId;
  if (activeRoomId !== null) {
    const room = rooms[activeRoomId];
    if (!room || (hasTabKind(room) && !roomTabs.includes(activeRoomId)) || (!hasTabKind(room) && isClosed(room))) {
      activeRoomId = null;
    }
  }

  // 4. Activity and what the user has seen of it.
  const activity: Record<string, number> = {};
  const seen: Record<string, number> = {};
  for (const room of Object.values(rooms)) {
    const value = (room.turns_used ?? 0) + (isClosed(room) ? 1 : 0);
    activity[room.id] = value;
    if (room.id === activeRoomId) seen[room.id] = value;
    else if (s.roomSeenActivity[room.id] !== undefined) seen[room.id] = s.roomSeenActivity[room.id];
    else seen[room.id] = isNewAndClosed(room) && roomTabs.includes(room.id) ? 0 : value;
  }
  const roomActivity = sameNumbers(activity, s.roomActivity) ? s.roomActivity : activity;
  const roomSeenActivity = sameNumbers(seen, s.roomSeenActivity) ? s.roomSeenActivity : seen;

  // 5. Turns in flight.
  const speakers: Record<string, readonly RoomTurn[]> = {};
  let speakersChanged = Object.keys(s.roomSpeakers).length !== list.length;
  for (const room of Object.values(rooms)) {
    const previous = s.roomSpeakers[room.id];
    const turn = roomTurnOf(room);
    const next = turn ? withTurn(previous ?? EMPTY_ROOM_TURNS, turn) : EMPTY_ROOM_TURNS;
    if (previous && sameTurns(previous, next)) {
      speakers[room.id] = previous;
    } else {
      speakers[room.id] = next;
      speakersChanged = true;
    }
  }

  // 6. One change, or none.
  const patch: Partial<ChatData> = {
    rooms: roomsChanged ? rooms : s.rooms,
    roomTabs,
    activeRoomId,
    roomActivity,
    roomSeenActivity,
    roomSpeakers: speakersChanged ? speakers : s.roomSpeakers,
    roomsSynced: true,
  };
  const changed = (Object.keys(patch) as (keyof RoomState)[]).some((k) => patch[k] !== s[k]);
  return changed ? patch : null;
}
