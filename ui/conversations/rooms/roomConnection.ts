// The room side of the chat view, free of React: it keeps the room list current (polled at 3 to 30
// seconds), holds one room connection for the room on screen and writes its frames into the chat
// store, and runs the room actions the views offer.

import type { RoomRecord, StopRoomTurnsAnswer, GroupNewChatAnswer, GroupRecord } from '../../foundation/api/types';
import type { ChatState } from '../store/types';
import { applyRoomFrame } from './roomFrames';
import type { RoomFrame } from './roomGateway';
import { nextRoomPollDelay, roomTabTitle } from './roomRules';

export interface RoomGatewayLike {
  onFrame(listener: (frame: RoomFrame) => void): void;
  onConnect(listener: () => void): void;
  onDisconnect(listener: (reason: string) => void): void;
  onNotFound(listener: () => void): void;
  connect(): Promise<void>;
  close(): void;
}

export interface RoomApi {
  listConversations(): Promise<RoomRecord[]>;
  terminateConversation(id: string, reason?: string): Promise<void>;
  stopRoomTurns(id: string): Promise<StopRoomTurnsAnswer>;
  groupNewChat(id: string): Promise<GroupNewChatAnswer>;
  listGroups(): Promise<GroupRecord[]>;
}

export interface RoomStoreLike {
  getState(): ChatState;
  subscribe(listener: (state: ChatState, previous: ChatState) => void): () => void;
}

export interface RoomConnectionDeps {
  store: RoomStoreLike;
  api: RoomApi;
  createGateway: (roomId: string) => RoomGatewayLike;
  /** Calls back whenever the user starts a turn somewhere; an agent may open a room in it. */
  subscribeTurnStarts: (callback: () => void) => () => void;
  setTimeout: (run: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
  log: Pick<Console, 'warn' | 'error'>;
}

/** A room the service no longer knows, taken off the screen while the user was looking at it. */
export interface VanishedRoom {
  roomId: string;
  title: string;
}

export interface RoomConnectionSnapshot {
  roomConnected: boolean;
  vanished: VanishedRoom | null;
}

export function createRoomConnection(deps: RoomConnectionDeps) {
  const { store, api } = deps;
  let snapshot: RoomConnectionSnapshot = { roomConnected: false, vanished: null };
  const listeners = new Set<() => void>();
  let running = false;
  let delay = 0;
  let timer: unknown = null;
  let polling = false;
  let pollAgain = false;
  let gateway: RoomGatewayLike | null = null;
  let gatewayRoom: string | null = null;
  const stops: (() => void)[] = [];

  const publish = (patch: Partial<RoomConnectionSnapshot>) => {
    const next = { ...snapshot, ...patch };
    if (next.roomConnected === snapshot.roomConnected && next.vanished === snapshot.vanished) return;
    snapshot = next;
    for (const listener of [...listeners]) listener();
  };

  // ------------------------------------------------------------------------- the room list
  const schedule = () => {
    if (!running) return;
    timer = deps.setTimeout(() => {
      timer = null;
      void poll();
    }, delay);
  };

  async function poll(): Promise<void> {
    if (!running) return;
    if (polling) {
      pollAgain = true;
      return;
    }
    polling = true;
    let list: RoomRecord[] | null = null;
    try {
      list = await api.listConversations();
      if (running) store.getState().syncRooms(list);
    } catch {
      // The list is read again soon; until then the rooms on screen stay as they are.
      list = null;
    }
    polling = false;
    delay = nextRoomPollDelay(delay, list);
    if (pollAgain) {
      pollAgain = false;
      delay = 0;
    }
    schedule();
  }

  /** Reads the list at once and goes back to the fast pace. */
  const pollNow = () => {
    if (!running) return;
    if (timer !== null) deps.clearTimeout(timer);
    timer = null;
    delay = 0;
    void poll();
  };

  // --------------------------------------------------------------- the room on screen
  const closeGateway = () => {
    gateway?.close();
    gateway = null;
    gatewayRoom = null;
    publish({ roomConnected: false });
  };

  const follow = (roomId: string | null) => {
    if (roomId === gatewayRoom) return;
    closeGateway();
    if (roomId === null || !running) return;
    const next = deps.createGateway(roomId);
    gateway = next;
    gatewayRoom = roomId;
    const mine = () => gateway === next;
    next.onFrame((frame) => {
      if (mine()) applyRoomFrame(() => store.getState(), roomId, frame);
    });
    next.onConnect(() => {
      if (mine()) publish({ roomConnected: true, vanished: null });
    });
    next.onDisconnect(() => {
      if (mine()) publish({ roomConnected: false });
    });
    next.onNotFound(() => {
      if (!mine()) return;
      const room = store.getState().rooms[roomId];
      closeGateway();
      publish({ vanished: { roomId, title: room ? roomTabTitle(room) : roomId } });
      store.getState().closeRoomTab(roomId);
    });
    // A failed first open is followed by the gateway's own reconnects.
    next.connect().catch(() => undefined);
  };

  // ------------------------------------------------------------------------- actions
  /** Ends an agent room; without a reason the catalogue sends the desktop's own. */
  async function terminateRoom(roomId: string, reason?: string): Promise<void> {
    await api.terminateConversation(roomId, reason);
    store.getState().closeRoomTab(roomId);
  }

  async function stopRoomTurns(roomId: string): Promise<unknown> {
    const answer = await api.stopRoomTurns(roomId);
    return answer.stopped;
  }

  function dismissRoom(roomId: string): void {
    store.getState().closeRoomTab(roomId);
  }

  async function newGroupChat(groupId: string): Promise<string> {
    const { room } = await api.groupNewChat(groupId);
    const state = store.getState();
    state.upsertRoom(room);
    state.setActiveRoom(room.id);
    try {
      store.getState().setGroups(await api.listGroups());
    } catch (failure) {
      deps.log.warn('[useRoomConnection] new chat: could not re-read groups', failure);
    }
    return room.id;
  }

  return {
    start(): void {
      if (running) return;
      running = true;
      delay = 0;
      void poll();
      follow(store.getState().activeRoomId);
      stops.push(store.subscribe((state, previous) => {
        if (state.activeRoomId !== previous.activeRoomId) follow(state.activeRoomId);
      }));
      stops.push(deps.subscribeTurnStarts(pollNow));
    },
    stop(): void {
      running = false;
      if (timer !== null) deps.clearTimeout(timer);
      timer = null;
      closeGateway();
      for (const stopListening of stops.splice(0)) stopListening();
    },
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getSnapshot: (): RoomConnectionSnapshot => snapshot,
    clearVanished: () => publish({ vanished: null }),
    pollNow,
    terminateRoom,
    stopRoomTurns,
    dismissRoom,
    newGroupChat,
  };
}

export type RoomConnection = ReturnType<typeof createRoomConnection>;
