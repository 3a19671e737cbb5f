// What a room socket's frames do to the chat store. Room events (`type`) change the room's record,
// transcript and turns in flight; agent events inside the room (`event_type` with `agent_slug`)
// change that agent's live output and open questions.

import type { RoomRecord } from '../../foundation/api/types';
import { roomAddressSlug } from '../../foundation/client/errors';
import type { ChatState, RoomMessage } from '../store/types';
import { briefOf, isPlainObject } from '../timeline/tools';
import type { ToolCall } from '../timeline/types';
import type { RoomFrame } from './roomGateway';

type RoomStore = Pick<
  ChatState,
  | 'rooms'
  | 'applyRoomSnapshot'
  | 'clearRoomLive'
  | 'clearRoomLimitNotices'
  | 'upsertRoom'
  | 'appendRoomMessage'
  | 'addRoomSpeaker'
  | 'removeRoomSpeaker'
  | 'clearRoomSpeakers'
  | 'clearRoomPermissionRequests'
  | 'appendRoomStreamPreview'
  | 'addRoomToolCall'
  | 'resolveRoomToolCall'
  | 'addRoomPermissionRequest'
  | 'removeRoomPermissionRequest'
  | 'addRoomLimitNotice'
  | 'clearRoomLimitNoticesForTurn'
>;

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

function readRoom(value: unknown): RoomRecord | null {
  return isPlainObject(value) && typeof value.id === 'string' ? (value as unknown as RoomRecord) : null;
}

/** A transcript line as the view needs it, or null for one it cannot place. */
export function readRoomMessage(value: unknown): RoomMessage | null {
  if (!isPlainObject(value) || typeof value.seq !== 'number' || !Number.isFinite(value.seq)) return null;
  const message: RoomMessage = {
    seq: value.seq,
    sender: text(value.sender) ?? '',
    kind: text(value.kind) ?? 'text',
    body: text(value.body) ?? '',
    at: text(value.at) ?? '',
  };
  const answer = text(value.answer);
  if (answer !== undefined) message.answer = answer;
  return message;
}

/**
 * Whether an address may act in the room: any address while the room's record is unknown or names
 * no participants, else only its participants. Frames for anyone else are dropped, so a stray
 * speaker never shows up as a turn in flight.
 */
function takesPart(room: RoomRecord | undefined, address: string): boolean {
  const participants = room?.participants;
  if (!participants || participants.length === 0) return true;
  return participants.includes(address);
}

/**
 * Frames that name another room than the socket's (`room.id` or `room_id`) belong elsewhere; only
 * "room_opened" may announce another room, whose record is then stored under its own id.
 */
function namesOtherRoom(frame: RoomFrame, roomId: string): boolean {
  if (frame.type === 'room_opened') return false;
  const named = readRoom(frame.room)?.id ?? text(frame.room_id);
  return named !== undefined && named !== roomId;
}

function applyRoomEvent(store: RoomStore, roomId: string, frame: RoomFrame): void {
  const room = store.rooms[roomId];
  switch (frame.type) {
    case 'snapshot': {
      const record = readRoom(frame.room);
      if (record) {
        const lines = Array.isArray(frame.transcript) ? frame.transcript : [];
        store.applyRoomSnapshot(roomId, record, lines.map(readRoomMessage).filter((m): m is RoomMessage => m !== null));
      }
      store.clearRoomLive(roomId);
      store.clearRoomLimitNotices(roomId);
      return;
    }
    case 'room_opened': {
      const record = readRoom(frame.room);
      if (record) store.upsertRoom(record);
      return;
    }
    case 'room_message': {
      const message = readRoomMessage(frame.message);
      if (message) store.appendRoomMessage(roomId, message);
      return;
    }
    case 'room_turn_started': {
      const speaker = text(frame.speaker);
      if (speaker && !takesPart(room, speaker)) return;
      if (speaker) store.addRoomSpeaker(roomId, { speaker, startedAt: text(frame.turn_started_at) ?? null });
      store.clearRoomLimitNotices(roomId);
      return;
    }
    case 'room_turn_ended': {
      const speaker = text(frame.speaker);
      if (speaker) store.removeRoomSpeaker(roomId, speaker);
      else store.clearRoomSpeakers(roomId);
      store.clearRoomLimitNotices(roomId);
      const slug = roomAddressSlug(speaker);
      store.clearRoomLive(roomId, slug ?? undefined);
      return;
    }
    case 'room_closed': {
      const record = readRoom(frame.room);
      if (record) store.upsertRoom(record);
      store.clearRoomSpeakers(roomId);
      store.clearRoomPermissionRequests(roomId);
      store.clearRoomLimitNotices(roomId);
      store.clearRoomLive(roomId);
      return;
    }
  }
}

function applyAgentEvent(store: RoomStore, roomId: string, frame: RoomFrame, eventType: string): void {
  const slug = text(frame.agent_slug);
  if (!slug || !takesPart(store.rooms[roomId], `agent:${slug}`)) return;
  const turnId = text(frame.turn_id);
  switch (eventType) {
    case 'TextDelta': {
      const piece = text(frame.text);
      if (piece) store.appendRoomStreamPreview(roomId, slug, piece);
      return;
    }
    case 'ToolCall': {
      const name = text(frame.tool_name) || 'tool';
      const call: ToolCall = { name, status: 'running', brief: briefOf(name, frame.tool_input) };
      const id = text(frame.tool_use_id);
      if (id) call.toolUseId = id;
      if (isPlainObject(frame.tool_input)) call.input = frame.tool_input;
      store.addRoomToolCall(roomId, slug, call);
      return;
    }
    case 'ToolResult': {
      const id = text(frame.tool_use_id);
      store.resolveRoomToolCall(roomId, slug, { toolUseId: id, name: text(frame.tool_name) || 'tool' });
      return;
    }
    case 'PermissionRequest': {
      const id = text(frame.tool_use_id);
      if (!id) return;
      const stamp = text(frame.timestamp);
      store.addRoomPermissionRequest(roomId, {
        event_type: 'PermissionRequest',
        turn_id: turnId,
        tool_use_id: id,
        tool_name: text(frame.tool_name) || 'tool',
        input_summary: text(frame.input_summary) ?? '',
        tool_input: isPlainObject(frame.tool_input) ? frame.tool_input : {},
        timestamp: stamp ? new Date(stamp) : new Date(),
        agentSlug: slug,
      });
      return;
    }
    case 'PermissionResolved': {
      const id = text(frame.tool_use_id);
      if (id) store.removeRoomPermissionRequest(roomId, id);
      return;
    }
    case 'LimitFallbackRequest': {
      const requestId = text(frame.request_id);
      if (!requestId) return;
      store.addRoomLimitNotice(roomId, { request_id: requestId, agentSlug: slug, turn_id: turnId, message: text(frame.message) ?? '' });
      return;
    }
    case 'LimitFallbackEngaged':
    case 'SessionLimitReached':
    case 'LimitFallbackUnavailable':
      store.clearRoomLimitNoticesForTurn(roomId, slug, turnId);
      return;
  }
}

/**
 * Applies one frame of the socket of room `roomId`. The store is read afresh for every frame
 * (`state()`), since each action changes it. Frames of another room, of someone outside the room,
 * or of a shape the rules do not know are ignored.
 */
export function applyRoomFrame(state: () => RoomStore, roomId: string, frame: RoomFrame): void {
  if (namesOtherRoom(frame, roomId)) return;
  if (typeof frame.type === 'string') {
    applyRoomEvent(state(), roomId, frame);
    return;
  }
  if (typeof frame.event_type === 'string') applyAgentEvent(state(), roomId, frame, frame.event_type);
}
