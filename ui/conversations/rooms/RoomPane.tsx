import { useMemo } from 'react';
import type { RoomRecord } from '../../foundation/api/types';
import { api } from '../../foundation/api';
import { Composer, type GroupTarget } from '../composer/Composer';
import { isRoomSpeaking } from '../store/roomTurns';
import { useChatStore } from '../store/useChatStore';
import { useAgentsBySlug } from './participants';
import { groupOfRoom } from './RoomHeader';
import { isClosedRoom } from './roomRules';
import { RoomTranscript } from './RoomTranscript';
import type { VanishedRoom } from './roomConnection';
import './rooms.css';

/** The content area for the active room: its transcript, or a line while its record is on the way. */
export function RoomContent({ roomId, onOpenAgentChat }: { roomId: string; onOpenAgentChat: (slug: string) => void }) {
  const room = useChatStore((s) => s.rooms[roomId]);
  if (!room) {
    return (
      <div className="room-transcript">
        <p className="room-empty" role="status">
          Attaching…
        </p>
      </div>
    );
  }
  return <RoomTranscript room={room} onOpenAgentChat={onOpenAgentChat} />;
}

/** The composer in group mode: it writes to the room, shows whom a message reaches and stops the group's turns. */
export function GroupComposer({ room, onStopTurns }: { room: RoomRecord; onStopTurns: (roomId: string) => Promise<unknown> }) {
  const agents = useAgentsBySlug();
  const group = useChatStore((s) => groupOfRoom(s.groups, room));
  const speaking = useChatStore((s) => isRoomSpeaking(s.rooms[room.id], s.roomSpeakers[room.id]));
  const participants = room.participants;
  const target = useMemo<GroupTarget>(
    () => ({
      roomId: room.id,
      groupName: group?.name || 'Group',
      participants: participants ?? [],
      agentsBySlug: agents,
      send: (text) => api.postRoomMessage(room.id, text),
    }),
    [room.id, group?.name, participants, agents],
  );
  const stop = () => {
    onStopTurns(room.id).catch((failure) => console.warn('[GroupComposer] stop failed:', failure));
  };
  return (
    <div className="chat-composer">
      <Composer
        onSend={() => undefined}
        onStop={stop}
        disabled={isClosedRoom(room)}
        isGenerating={speaking}
        agentConfig={undefined}
        activeAgentId={`room:${room.id}`}
        group={target}
      />
    </div>
  );
}

/** Says that the room on screen is gone from the service, until the user dismisses the note. */
export function VanishedRoomNotice({ vanished, onDismiss }: { vanished: VanishedRoom; onDismiss: () => void }) {
  return (
    <div className="chat-banner is-error room-vanished" role="status">
      <span>“{vanished.title}” ended — the service no longer has this room.</span>
      <button type="button" className="button button--small" onClick={onDismiss}>
        Dismiss
      </button>
    </div>
  );
}
