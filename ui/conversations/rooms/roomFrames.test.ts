import { beforeEach, describe, expect, it } from 'vitest';
import type { RoomRecord } from '../../foundation/api/types';
import { EMPTY_ROOM_TURNS } from '../store/roomTurns';
import { resetChatStore, useChatStore } from '../store/useChatStore';
import { applyRoomFrame } from './roomFrames';

const ROOM = 'room-1';
const store = () => useChatStore.getState();
const apply = (...frames: Record<string, unknown>[]) => frames.forEach((f) => applyRoomFrame(store, ROOM, f));

const record = (extra: Partial<RoomRecord> = {}): RoomRecord => ({
  id: ROOM,
  kind: 'group',
  status: 'open',
  goal: 'Plan the week',
  participants: ['user:You', 'agent:ada', 'agent:bob'],
  turns_used: 0,
  speaker: null,
  turn_started_at: null,
  ...extra,
});

const line = (seq: number, sender = 'agent:ada', body = `line ${seq}`) => ({ seq, sender, kind: 'text', body, at: '2025-01-01T10:00:00Z' });
const seqs = () => (store().roomTranscripts[ROOM] ?? []).map((m) => m.seq);
const speakers = () => (store().roomSpeakers[ROOM] ?? []).map((t) => t.speaker);

beforeEach(() => resetChatStore());

describe('room frames', () => {
  it('a snapshot sets record, sorted transcript and the turn in flight; later messages keep seq order', () => {
    apply({
      type: 'snapshot',
      room: record({ speaker: 'agent:bob', turn_started_at: '2025-01-01T10:01:00Z' }),
      transcript: [line(2), line(1, 'user:You'), { seq: 'x', body: 'no seq' }],
    });
    expect(store().rooms[ROOM]?.goal).toBe('Plan the week');
    expect(seqs()).toEqual([1, 2]);
    expect(store().roomSpeakers[ROOM]).toEqual([{ speaker: 'agent:bob', startedAt: '2025-01-01T10:01:00Z' }]);

    apply(
      { type: 'room_message', message: line(5) },
      { type: 'room_message', message: line(2, 'agent:ada', 'a repeat') },
      { type: 'room_message', message: line(4) },
      { type: 'room_message', message: { seq: null, body: 'broken' } },
    );
    expect(seqs()).toEqual([1, 2, 4, 5]);
    expect(store().roomTranscripts[ROOM]?.[1]?.body).toBe('line 2');
  });

  it('turns in flight stream live output per agent and end one by one', () => {
    apply({ type: 'snapshot', room: record(), transcript: [] });
    apply(
      { type: 'room_turn_started', speaker: 'agent:ada', turn_started_at: '2025-01-01T10:00:00Z' },
      { type: 'room_turn_started', speaker: 'agent:bob', turn_started_at: '2025-01-01T10:00:05Z' },
      { event_type: 'TextDelta', agent_slug: 'ada', text: 'Hello ' },
      { event_type: 'TextDelta', agent_slug: 'ada', text: 'there.' },
      { event_type: 'TextDelta', agent_slug: 'ada', text: '' },
      { event_type: 'ToolCall', agent_slug: 'bob', tool_name: 'Read', tool_use_id: 't1', tool_input: { file_path: '/a.md' } },
      { event_type: 'TextBlock', agent_slug: 'bob', text: 'ignored' },
    );
    expect(speakers()).toEqual(['agent:ada', 'agent:bob']);
    expect(store().roomLive[ROOM]?.ada?.preview).toBe('Hello there.');
    expect(store().roomLive[ROOM]?.bob).toMatchObject({ preview: '', toolCalls: [{ name: 'Read', status: 'running', toolUseId: 't1' }] });

    apply({ event_type: 'ToolResult', agent_slug: 'bob', tool_use_id: 't1', tool_name: 'Read' });
    expect(store().roomLive[ROOM]?.bob?.toolCalls[0]?.status).toBe('done');

    apply({ type: 'room_message', message: line(1) }, { type: 'room_turn_ended', speaker: 'agent:ada' });
    expect(speakers()).toEqual(['agent:bob']);
    expect(store().roomLive[ROOM]?.ada).toBeUndefined();
    expect(store().roomLive[ROOM]?.bob).toBeDefined();

    apply({ type: 'room_turn_ended' });
    expect(store().roomSpeakers[ROOM]).toBe(EMPTY_ROOM_TURNS);
    expect(store().roomLive[ROOM]).toBeUndefined();
  });

  it('a turn that ended while the socket was away is settled by the snapshot of the reconnect', () => {
    apply(
      { type: 'snapshot', room: record(), transcript: [line(1, 'user:You')] },
      { type: 'room_turn_started', speaker: 'agent:ada', turn_started_at: '2025-01-01T10:00:00Z' },
      { event_type: 'TextDelta', agent_slug: 'ada', text: 'Half a th' },
    );
    // The socket drops here; ada finishes meanwhile and the reconnect's snapshot says so.
    apply({ type: 'snapshot', room: record({ turns_used: 1 }), transcript: [line(1, 'user:You'), line(2, 'agent:ada', 'Half a thought, finished.')] });
    expect(store().roomSpeakers[ROOM]).toBe(EMPTY_ROOM_TURNS);
    expect(store().roomLive[ROOM]).toBeUndefined();
    expect(seqs()).toEqual([1, 2]);
    expect(store().rooms[ROOM]?.turns_used).toBe(1);
  });

  it('questions inside a room are added, resolved and cleared with their turn', () => {
    apply({ type: 'snapshot', room: record(), transcript: [] });
    apply(
      { event_type: 'PermissionRequest', agent_slug: 'ada', tool_use_id: 'p1', turn_id: 'T1', tool_name: 'Bash', tool_input: { command: 'ls' } },
      { event_type: 'PermissionRequest', agent_slug: 'ada', turn_id: 'T1' },
      { event_type: 'LimitFallbackRequest', agent_slug: 'bob', request_id: 'l1', turn_id: 'T2', message: 'Limit reached' },
      { event_type: 'LimitFallbackRequest', agent_slug: 'bob', turn_id: 'T2' },
    );
    expect(Object.keys(store().roomPendingPermissions[ROOM] ?? {})).toEqual(['p1']);
    expect(store().roomPendingPermissions[ROOM]?.p1).toMatchObject({ agentSlug: 'ada', input_summary: '', tool_input: { command: 'ls' } });
    expect(store().roomLimitNotices[ROOM]?.l1).toEqual({ request_id: 'l1', agentSlug: 'bob', turn_id: 'T2', message: 'Limit reached' });

    apply({ event_type: 'PermissionResolved', agent_slug: 'ada', tool_use_id: 'p1' }, { event_type: 'SessionLimitReached', agent_slug: 'bob', turn_id: 'T2' });
    expect(store().roomPendingPermissions[ROOM]).toEqual({});
    expect(store().roomLimitNotices[ROOM]).toEqual({});
  });

  it('a closed room drops its turns, questions and live output', () => {
    apply(
      { type: 'snapshot', room: record(), transcript: [] },
      { type: 'room_turn_started', speaker: 'agent:ada' },
      { event_type: 'TextDelta', agent_slug: 'ada', text: 'Working' },
      { event_type: 'PermissionRequest', agent_slug: 'ada', tool_use_id: 'p1' },
      { type: 'room_closed', room: record({ status: 'closed', outcome: 'blocked' }) },
    );
    expect(store().rooms[ROOM]?.outcome).toBe('blocked');
    expect(store().roomSpeakers[ROOM]).toBe(EMPTY_ROOM_TURNS);
    expect(store().roomPendingPermissions[ROOM]).toBeUndefined();
    expect(store().roomLive[ROOM]).toBeUndefined();
  });

  it('frames of another room, of someone outside the room or of unknown shape change nothing', () => {
    apply({ type: 'snapshot', room: record(), transcript: [line(1)] });
    const before = store();
    apply(
      { type: 'snapshot', room: record({ id: 'room-2' }), transcript: [] },
      { type: 'room_message', room_id: 'room-2', message: line(9) },
      { type: 'room_turn_started', speaker: 'agent:zed' },
      { event_type: 'TextDelta', agent_slug: 'zed', text: 'not a member' },
      { event_type: 'TextDelta', text: 'no agent named' },
      { type: 'weather', message: line(3) },
      { nothing: true },
    );
    expect(store().roomTranscripts).toBe(before.roomTranscripts);
    expect(store().roomSpeakers).toBe(before.roomSpeakers);
    expect(store().roomLive).toBe(before.roomLive);
    expect(store().rooms['room-2']).toBeUndefined();
  });

  it('a room opened elsewhere is stored under its own id', () => {
    apply({ type: 'room_opened', room: record({ id: 'ask-9', kind: 'agent' }) });
    expect(store().rooms['ask-9']?.kind).toBe('agent');
  });
});
