// How the conversations column sorts the service's sessions: by channel into titled groups, the
// Telegram and WhatsApp ones into one tray the user watches, with titles, ages and finished rooms.

import type { SessionRow } from '../../foundation/api/types';
import { isDeskSlug, MAIN_SESSION_SLUG } from '../store/chatKeys';
import type { ChatData } from '../store/types';
import { parseStamp } from '../timeline/text';

export type SessionChannel = 'desktop' | 'telegram' | 'whatsapp' | 'rooms' | 'scheduled';

const CHANNEL_BY_CHAT_TYPE: Readonly<Record<string, SessionChannel>> = {
  telegram_dm: 'telegram',
  telegram_group: 'telegram',
  whatsapp_dm: 'whatsapp',
  whatsapp_group: 'whatsapp',
  agent_room: 'rooms',
  cron: 'scheduled',
  desktop: 'desktop',
};

export function sessionChannel(row: Pick<SessionRow, 'slug' | 'chat_type' | 'session_type'>): SessionChannel {
  if (row.slug === MAIN_SESSION_SLUG) return 'desktop';
  const byType = row.chat_type ? CHANNEL_BY_CHAT_TYPE[row.chat_type] : undefined;
  if (byType) return byType;
  return row.session_type === 'cron' ? 'scheduled' : 'desktop';
}

const CHANNEL_LABELS: Readonly<Record<SessionChannel, string>> = {
  desktop: 'Desktop',
  telegram: 'Telegram',
  whatsapp: 'WhatsApp',
  rooms: 'Room',
  scheduled: 'Scheduled',
};

export function sessionChannelLabel(channel: SessionChannel): string {
  return CHANNEL_LABELS[channel];
}

/** Telegram, WhatsApp and scheduled rows say how long ago they last spoke. */
export function sessionRowShowsAge(row: SessionRow): boolean {
  const channel = sessionChannel(row);
  return channel === 'telegram' || channel === 'whatsapp' || channel === 'scheduled';
}

/** The channel of a conversation the user watches, or null for any other. */
export function watchChannelOf(row: SessionRow): 'telegram' | 'whatsapp' | null {
  const channel = sessionChannel(row);
  return channel === 'telegram' || channel === 'whatsapp' ? channel : null;
}

export function watchKindLabel(row: SessionRow): string {
  if (watchChannelOf(row) === null) return sessionChannelLabel(sessionChannel(row));
  switch (row.chat_type) {
    case 'telegram_dm':
      return 'Telegram DM';
    case 'telegram_group':
      return 'Telegram group';
    case 'whatsapp_dm':
      return 'WhatsApp';
    case 'whatsapp_group':
      return 'WhatsApp group';
    default:
      return sessionChannelLabel(sessionChannel(row));
  }
}

export type FoldGroupKey = 'desktop' | 'telegram' | 'whatsapp' | 'rooms' | 'scheduled';

export interface SessionGroup {
  key: FoldGroupKey;
  label: string;
  rows: SessionRow[];
  foldedByDefault: boolean;
}

const GROUPS: readonly { key: FoldGroupKey; label: string; foldedByDefault: boolean }[] = [
  { key: 'desktop', label: 'Desktop', foldedByDefault: false },
  { key: 'telegram', label: 'Telegram', foldedByDefault: false },
  { key: 'whatsapp', label: 'WhatsApp', foldedByDefault: false },
  { key: 'rooms', label: 'Rooms', foldedByDefault: true },
  { key: 'scheduled', label: 'Routines', foldedByDefault: true },
];

const isRunning = (row: SessionRow) => !!row.running;

/** Running first, then the newest message first; rows whose time cannot be read go last. */
export function compareSessions(a: SessionRow, b: SessionRow): number {
  if (isRunning(a) !== isRunning(b)) return isRunning(a) ? -1 : 1;
  const at = parseStamp(a.last_message_at);
  const bt = parseStamp(b.last_message_at);
  if (at === null || bt === null) return at === null ? (bt === null ? 0 : 1) : -1;
  return bt - at;
}

/** The sessions besides the desktop chats, by channel, in the column's order; empty groups are left out. */
export function groupSessions(rows: readonly SessionRow[]): SessionGroup[] {
  const shown = rows.filter((row) => row.slug !== MAIN_SESSION_SLUG && !isDeskSlug(row.slug));
  return GROUPS.map((group) => ({
    ...group,
    rows: shown.filter((row) => sessionChannel(row) === group.key).sort(compareSessions),
  })).filter((group) => group.rows.length > 0);
}

/** Telegram and WhatsApp sessions go to the "Watching" tray; the other groups but Desktop stay. */
export function splitWatching(groups: readonly SessionGroup[]): { watching: SessionRow[]; groups: SessionGroup[] } {
  const watched = groups.filter((g) => g.key === 'telegram' || g.key === 'whatsapp');
  return {
    watching: watched.flatMap((g) => g.rows).sort(compareSessions),
    groups: groups.filter((g) => g.key === 'rooms' || g.key === 'scheduled'),
  };
}

/** A contact's name heads the row, with the session's own name under it when they differ. */
export function rowTitle(row: Pick<SessionRow, 'slug' | 'display_name' | 'contact_name'>): { title: string; subtitle: string | null } {
  const name = row.display_name || row.slug;
  const contact = row.contact_name;
  if (contact && contact !== name) return { title: contact, subtitle: name };
  return { title: contact || name, subtitle: null };
}

const ROOM_SLUG = 'room-';

export function roomIdFromSessionSlug(slug: string): string | null {
  return slug.startsWith(ROOM_SLUG) && slug.length > ROOM_SLUG.length ? slug.slice(ROOM_SLUG.length) : null;
}

type RoomView = Pick<ChatData, 'rooms' | 'roomTabs' | 'roomDismissed' | 'activeRoomId'>;

/**
 * A room row the column folds away: an agent room that is not open on screen, has no tab, was
 * dismissed or has ended (or is unknown here), and is not running.
 */
export function isFinishedRoomRow(row: SessionRow, view: RoomView): boolean {
  const roomId = roomIdFromSessionSlug(row.slug);
  if (roomId === null || isRunning(row)) return false;
  if (roomId === view.activeRoomId || view.roomTabs.includes(roomId)) return false;
  const room = view.rooms[roomId];
  if (room?.kind === 'group') return false;
  return view.roomDismissed[roomId] === true || !room || room.status === 'closed';
}

/** "now", "5m", "3h", "2d", or nothing for a time that cannot be read. */
export function relativeAge(stamp: string | null | undefined, now: number): string {
  const at = parseStamp(stamp);
  if (at === null) return '';
  const minutes = Math.floor((now - at) / 60_000);
  if (minutes < 1) return 'now';
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h`;
  return `${Math.floor(hours / 24)}d`;
}

/** Windows at least this wide have room for the column beside the chat. */
export const WIDE_QUERY = '(min-width: 768px)';

/**
 * Where the column shows: beside the chat on wide windows unless collapsed, as an overlay on narrow
 * ones when opened from the header, and never while a group room is open.
 */
export function sessionColumnVisible(input: { wide: boolean; collapsed: boolean; groupRoomOpen: boolean; overlayOpen: boolean }): 'side' | 'overlay' | 'hidden' {
  if (input.groupRoomOpen) return 'hidden';
  if (input.wide) return input.collapsed ? 'hidden' : 'side';
  return input.overlayOpen ? 'overlay' : 'hidden';
}
