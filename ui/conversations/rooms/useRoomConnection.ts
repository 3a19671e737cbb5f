import { useEffect, useMemo, useSyncExternalStore } from 'react';
import { api } from '../../foundation/api';
import { subscribeTurnStarts } from '../store/turnStarts';
import { useChatStore } from '../store/useChatStore';
import { createRoomConnection, type RoomConnection, type VanishedRoom } from './roomConnection';
import { RoomGateway } from './roomGateway';

export interface RoomConnectionHook {
  roomConnected: boolean;
  /** The room the service lost while it was on screen, until the user moves on. */
  vanished: VanishedRoom | null;
  clearVanished: () => void;
  terminateRoom: RoomConnection['terminateRoom'];
  stopRoomTurns: RoomConnection['stopRoomTurns'];
  dismissRoom: RoomConnection['dismissRoom'];
  newGroupChat: RoomConnection['newGroupChat'];
  /** Reads the room list now, as after sending to a group. */
  pollNow: () => void;
}

/** Keeps the room list current and the room on screen live while the chat view is shown. */
export function useRoomConnection(): RoomConnectionHook {
  const connection = useMemo(
    () =>
      createRoomConnection({
        store: useChatStore,
        api,
        createGateway: (roomId) => new RoomGateway(roomId),
        subscribeTurnStarts: (callback) => subscribeTurnStarts(() => callback()),
        setTimeout: (run, ms) => window.setTimeout(run, ms),
        clearTimeout: (handle) => window.clearTimeout(handle as number),
        log: console,
      }),
    [],
  );
  useEffect(() => {
    connection.start();
    return () => connection.stop();
  }, [connection]);
  const snapshot = useSyncExternalStore(connection.subscribe, connection.getSnapshot);
  return {
    roomConnected: snapshot.roomConnected,
    vanished: snapshot.vanished,
    clearVanished: connection.clearVanished,
    terminateRoom: connection.terminateRoom,
    stopRoomTurns: connection.stopRoomTurns,
    dismissRoom: connection.dismissRoom,
    newGroupChat: connection.newGroupChat,
    pollNow: connection.pollNow,
  };
}
