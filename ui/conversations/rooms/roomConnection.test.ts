import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { RoomRecord } from '../../foundation/api/types';
import { fakeTimers, settle } from '../../test/fakeWebSocket';
import { resetChatStore, useChatStore } from '../store/useChatStore';
import { createRoomConnection, type RoomApi } from './roomConnection';
import type { RoomFrame } from './roomGateway';

class FakeGateway {
  frame: (f: RoomFrame) => void = () => {};
  connectListener: () => void = () => {};
  disconnectListener: (reason: string) => void = () => {};
  notFoundListener: () => void = () => {};
  closed = false;
  constructor(readonly roomId: string) {}
  onFrame(l: (f: RoomFrame) => void) {
    this.frame = l;
  }
  onConnect(l: () => void) {
    this.connectListener = l;
  }
  onDisconnect(l: (reason: string) => void) {
    this.disconnectListener = l;
  }
  onNotFound(l: () => void) {
    this.notFoundListener = l;
  }
  connect() {
    return Promise.resolve();
  }
  close() {
    this.closed = true;
  }
}

const agentRoom = (id: string, status = 'open'): RoomRecord => ({ id, kind: 'agent', status, goal: `Goal of ${id}`, participants: ['agent:ada', 'agent:bob'] });

function harness(list: () => Promise<RoomRecord[]>) {
  const timers = fakeTimers();
  const gateways: FakeGateway[] = [];
  let turnStart: () => void = () => {};
  const api: RoomApi = {
    listConversations: vi.fn(list),
    terminateConversation: vi.fn(async () => undefined),
    stopRoomTurns: vi.fn(async () => ({ stopped: 2 })),
    groupNewChat: vi.fn(async () => ({ room: { id: 'room-new', kind: 'group', status: 'open', group_id: 'g1' } })),
    listGroups: vi.fn(async () => [{ id: 'g1', name: 'Home', members: ['ada'], room_id: 'room-new' }]),
  };
  const log = { warn: vi.fn(), error: vi.fn() };
  const connection = createRoomConnection({
    store: useChatStore,
    api,
    createGateway: (roomId) => {
      const gateway = new FakeGateway(roomId);
      gateways.push(gateway);
      return gateway;
    },
    subscribeTurnStarts: (callback) => {
      turnStart = callback;
      return () => undefined;
    },
    setTimeout: timers.setTimeout,
    clearTimeout: timers.clearTimeout,
    log,
  });
  return { connection, api, gateways, pending: timers.pending, tick: timers.fire, log, turnStart: () => turnStart() };
}

beforeEach(() => resetChatStore());

describe('room connection', () => {
  it('reads the room list at once, then every 3 seconds while a room is open, slower once it closed', async () => {
    let rooms = [agentRoom('ask-1')];
    const h = harness(async () => rooms);
    h.connection.start();
    await settle();
    expect(useChatStore.getState().roomTabs).toEqual(['ask-1']);
    expect(h.pending().map((t) => t.ms)).toEqual([3000]);
    rooms = [agentRoom('ask-1', 'closed')];
    await h.tick();
    await h.tick();
    expect(h.pending().map((t) => t.ms)).toEqual([12000]);
    h.turnStart();
    await settle();
    expect(h.api.listConversations).toHaveBeenCalledTimes(4);
    expect(h.pending().map((t) => t.ms)).toEqual([3000]);
    h.connection.stop();
    expect(h.pending()).toEqual([]);
  });

  it('a failed read counts as a quiet one', async () => {
    const h = harness(async () => Promise.reject(new Error('offline')));
    h.connection.start();
    await settle();
    await h.tick();
    expect(h.pending().map((t) => t.ms)).toEqual([6000]);
  });

  it('holds one connection for the room on screen and applies its frames', async () => {
    const h = harness(async () => [agentRoom('ask-1'), agentRoom('ask-2')]);
    const seen: boolean[] = [];
    h.connection.subscribe(() => seen.push(h.connection.getSnapshot().roomConnected));
    h.connection.start();
    await settle();
    useChatStore.getState().setActiveRoom('ask-1');
    expect(h.gateways.map((g) => g.roomId)).toEqual(['ask-1']);
    h.gateways[0]!.connectListener();
    h.gateways[0]!.frame({ type: 'room_message', message: { seq: 1, sender: 'agent:ada', kind: 'text', body: 'Hi', at: '' } });
    expect(useChatStore.getState().roomTranscripts['ask-1']?.map((m) => m.body)).toEqual(['Hi']);

    useChatStore.getState().setActiveRoom('ask-2');
    expect(h.gateways[0]!.closed).toBe(true);
    expect(h.gateways.map((g) => g.roomId)).toEqual(['ask-1', 'ask-2']);
    // A late frame of the room left behind changes nothing.
    h.gateways[0]!.frame({ type: 'room_message', message: { seq: 2, sender: 'agent:ada', kind: 'text', body: 'Late', at: '' } });
    expect(useChatStore.getState().roomTranscripts['ask-1']?.map((m) => m.body)).toEqual(['Hi']);
    expect(seen).toEqual([true, false]);
  });

  it('a room that vanished while shown closes its tab, drops its socket and says so', async () => {
    const h = harness(async () => [agentRoom('ask-1')]);
    h.connection.start();
    await settle();
    useChatStore.getState().setActiveRoom('ask-1');
    h.gateways[0]!.connectListener();
    h.gateways[0]!.notFoundListener();
    const state = useChatStore.getState();
    expect(state.roomTabs).toEqual([]);
    expect(state.activeRoomId).toBeNull();
    expect(h.gateways[0]!.closed).toBe(true);
    expect(h.connection.getSnapshot()).toEqual({ roomConnected: false, vanished: { roomId: 'ask-1', title: 'Goal of ask-1' } });
  });

  it('ends, dismisses and stops rooms, and starts a new group chat', async () => {
    const h = harness(async () => [agentRoom('ask-1'), agentRoom('ask-2', 'closed')]);
    h.connection.start();
    await settle();
    await h.connection.terminateRoom('ask-1');
    expect(h.api.terminateConversation).toHaveBeenCalledWith('ask-1', undefined);
    expect(useChatStore.getState().roomTabs).toEqual([]);
    expect(await h.connection.stopRoomTurns('room-x')).toBe(2);

    expect(await h.connection.newGroupChat('g1')).toBe('room-new');
    expect(useChatStore.getState().activeRoomId).toBe('room-new');
    expect(useChatStore.getState().groups[0]?.room_id).toBe('room-new');
    vi.mocked(h.api.listGroups).mockRejectedValueOnce(new Error('offline'));
    await h.connection.newGroupChat('g1');
    expect(h.log.warn).toHaveBeenCalledWith('[useRoomConnection] new chat: could not re-read groups', expect.any(Error));
  });
});
