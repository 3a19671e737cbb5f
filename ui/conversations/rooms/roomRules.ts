// Rules of the room views as pure functions: tab titles, names of people, how long a turn has run,
// the room-list poll's pace and the texts of the tab and header controls.

import type { RoomRecord } from '../../foundation/api/types';
import { parseStamp } from '../timeline/text';

export const isClosedRoom = (room: RoomRecord | null | undefined): boolean => room?.status === 'closed';
export const isGroupRoom = (room: RoomRecord | null | undefined): boolean => room?.kind === 'group';

const TITLE_KEEP = 33;
const TITLE_MAX = 34;

/** The tab's title: the goal's first line, cut to 33 characters and "…" when longer than 34, else the id. */
export function roomTabTitle(room: Pick<RoomRecord, 'id' | 'goal'>): string {
  const first = (room.goal ?? '').split(/\r?\n/)[0]!.trim();
  if (!first) return room.id;
  const chars = Array.from(first);
  return chars.length > TITLE_MAX ? `${chars.slice(0, TITLE_KEEP).join('')}…` : first;
}

/** The tab's tooltip: the whole goal, or the id when there is none. */
export function roomTabTooltip(room: Pick<RoomRecord, 'id' | 'goal'>): string {
  return room.goal?.trim() ? room.goal : room.id;
}

/** A person's display name: everything after the first ":", or the whole address when nothing follows. */
export function personName(address: string): string {
  const at = address.indexOf(':');
  if (at < 0) return address;
  const rest = address.slice(at + 1);
  return rest === '' ? address : rest;
}

/** Up to two initials of a name, for a person's avatar. */
export function initialsOf(name: string): string {
  const words = name.split(/[\s._-]+/).filter(Boolean);
  const letters = words.slice(0, 2).map((w) => Array.from(w)[0]!.toUpperCase());
  return letters.join('') || '?';
}

const MINUTE = 60_000;
const WEEK_MINUTES = 10_080;

/** How long a turn has been in flight: nothing under a minute or beyond a week, "45m", "1h 15m". */
export function turnElapsed(startedAt: string | null, now: number): string {
  const start = parseStamp(startedAt);
  if (start === null) return '';
  const minutes = Math.floor((now - start) / MINUTE);
  if (minutes < 1 || minutes > WEEK_MINUTES) return '';
  if (minutes < 60) return `${minutes}m`;
  return `${Math.floor(minutes / 60)}h ${minutes % 60}m`;
}

export const ROOM_POLL_FAST_MS = 3_000;
export const ROOM_POLL_SLOW_MS = 30_000;

/** A room keeps the list poll fast: a busy group room, or any other room that is still open. */
export function hasActiveRoom(list: readonly RoomRecord[]): boolean {
  return list.some((room) => (isGroupRoom(room) ? room.busy === true : !isClosedRoom(room)));
}

/**
 * The wait before the next room-list read. `list` is what the last read gave, or null when it
 * failed (which counts as a read without an active room).
 */
export function nextRoomPollDelay(previousDelay: number, list: readonly RoomRecord[] | null): number {
  if ((list && hasActiveRoom(list)) || previousDelay < ROOM_POLL_FAST_MS) return ROOM_POLL_FAST_MS;
  return Math.min(previousDelay * 2, ROOM_POLL_SLOW_MS);
}

/** The tab's close control: dismiss an ended room, end an open one. */
export function tabCloseControl(room: RoomRecord): { label: string; tooltip: string } {
  return isClosedRoom(room)
    ? { label: `Dismiss room ${room.id}`, tooltip: 'Dismiss — this room has already ended' }
    : { label: `End room ${room.id}`, tooltip: 'End this room (closing the tab stops it)' };
}

/** The time of a transcript line as two-digit hour and minute, with the full local time as tooltip. */
export function roomLineTime(at: string, locale?: string): { text: string; tooltip: string } | null {
  const stamp = parseStamp(at);
  if (stamp === null) return null;
  const date = new Date(stamp);
  return {
    text: date.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' }),
    tooltip: date.toLocaleString(locale),
  };
}

/** A group room's participant line: "2 agents: Ada, Bruno". */
export function groupParticipantLine(memberNames: readonly string[]): string {
  const count = memberNames.length;
  const head = `${count} ${count === 1 ? 'agent' : 'agents'}`;
  return count ? `${head}: ${memberNames.join(', ')}` : head;
}
