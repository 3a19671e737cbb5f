// Turns in flight in a room: at most one per speaker, ordered by start time.

import type { RoomRecord } from '../../foundation/api/types';
import { parseStamp } from '../timeline/text';

export interface RoomTurn {
  /** A room address such as "agent:scout". */
  speaker: string;
  startedAt: string | null;
}

/** Every empty turn list is this one, so views can compare by identity. */
export const EMPTY_ROOM_TURNS: readonly RoomTurn[] = Object.freeze([] as RoomTurn[]);

export function roomTurnOf(record: RoomRecord | null | undefined): RoomTurn | null {
  if (!record?.speaker) return null;
  return { speaker: record.speaker, startedAt: record.turn_started_at ?? null };
}

export function sameTurn(a: RoomTurn, b: RoomTurn): boolean {
  return a.speaker === b.speaker && a.startedAt === b.startedAt;
}

export function sameTurns(a: readonly RoomTurn[], b: readonly RoomTurn[]): boolean {
  return a.length === b.length && a.every((turn, i) => sameTurn(turn, b[i]));
}

// An absent or unreadable start sorts after every readable one.
function startOf(turn: RoomTurn): number {
  return parseStamp(turn.startedAt) ?? Number.POSITIVE_INFINITY;
}

export function withTurn(turns: readonly RoomTurn[], turn: RoomTurn): readonly RoomTurn[] {
  if (turns.some((t) => sameTurn(t, turn))) return turns;
  const rest = turns.filter((t) => t.speaker !== turn.speaker);
  const start = startOf(turn);
  const at = rest.findIndex((t) => startOf(t) > start);
  const next = [...rest];
  next.splice(at < 0 ? next.length : at, 0, { speaker: turn.speaker, startedAt: turn.startedAt });
  return next;
}

export function withoutSpeaker(turns: readonly RoomTurn[], speaker: string): readonly RoomTurn[] {
  if (!turns.some((t) => t.speaker === speaker)) return turns.length ? turns : EMPTY_ROOM_TURNS;
  const rest = turns.filter((t) => t.speaker !== speaker);
  return rest.length ? rest : EMPTY_ROOM_TURNS;
}

function isOpen(room: RoomRecord | null | undefined): room is RoomRecord {
  return !!room && room.status !== 'closed';
}

export function roomTurnsInFlight(
  room: RoomRecord | null | undefined,
  turns: readonly RoomTurn[] | null | undefined,
): readonly RoomTurn[] {
  return isOpen(room) && turns && turns.length ? turns : EMPTY_ROOM_TURNS;
}

export function isRoomSpeaking(
  room: RoomRecord | null | undefined,
  turnsOrTurn: readonly RoomTurn[] | RoomTurn | null | undefined,
): boolean {
  if (!isOpen(room) || !turnsOrTurn) return false;
  const turns: readonly RoomTurn[] = Array.isArray(turnsOrTurn) ? turnsOrTurn : [turnsOrTurn as RoomTurn];
  return turns.some((t) => !!t.speaker);
}
