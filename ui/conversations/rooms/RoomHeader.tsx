import { ConfirmAction } from '../../agents/dialogs/ConfirmAction';
import Avatar from '../../beings/Avatar';
import type { GroupRecord, RoomRecord } from '../../foundation/api/types';
import { roomAddressSlug } from '../../foundation/client/errors';
import { StopControl } from '../chat/StopControl';
import type { AgentRecord } from '../store/agentRecord';
import { isRoomSpeaking } from '../store/roomTurns';
import { useChatStore } from '../store/useChatStore';
import { ParticipantAvatars, participantName, useAgentsBySlug, type AgentsBySlug } from './participants';
import { groupParticipantLine, isClosedRoom, isGroupRoom } from './roomRules';

export interface RoomHeaderProps {
  room: RoomRecord;
  /** The agent whose chat the room was opened from. */
  agent: AgentRecord | undefined;
  agentConnected: boolean;
  roomConnected: boolean;
  onStopAgent: (slug: string) => Promise<void>;
  onTerminate: (roomId: string) => Promise<void>;
  /** Resolves to the service's `stopped` value. */
  onStopTurns: (roomId: string) => Promise<unknown>;
  onNewGroupChat: (groupId: string) => Promise<string>;
}

export const NOTHING_RUNNING = 'Nothing was running — the exchange had already finished.';

/** The group a group room belongs to. */
export function groupOfRoom(groups: readonly GroupRecord[], room: RoomRecord): GroupRecord | undefined {
  return groups.find((g) => g.id === room.group_id) ?? groups.find((g) => g.room_id === room.id);
}

function RoomStatus({ room, connected, speaking, who }: { room: RoomRecord; connected: boolean; speaking: boolean; who: string }) {
  if (isClosedRoom(room)) {
    return <span className="room-status is-ended">Ended — {room.outcome || 'ended'}</span>;
  }
  if (!connected) {
    return (
      <span className="room-status is-attaching">
        <span className="room-dot is-amber" aria-hidden="true" />
        Attaching…
      </span>
    );
  }
  return (
    <span className="room-status">
      <span className={speaking ? 'room-dot is-green pulse' : 'room-dot is-green'} aria-hidden="true" />
      {speaking ? 'A turn is in flight' : 'Open, between turns'}
      {who && <span className="room-status-who"> · {who}</span>}
    </span>
  );
}

function EndRoom({ room, onTerminate }: { room: RoomRecord; onTerminate: (roomId: string) => Promise<void> }) {
  return (
    <ConfirmAction
      label="End room"
      tooltip="End this room (stops the turns in flight)"
      className="header-button"
      disabled={isClosedRoom(room)}
      title="End this room?"
      body={
        <p>
          The agents stop mid-turn and the room reports back as blocked. There is no pause — a room only ends. The transcript is
          kept in history.
        </p>
      }
      confirmLabel="End room"
      runningLabel="Ending…"
      danger
      failureText="Failed to end the room"
      run={() => onTerminate(room.id)}
    />
  );
}

function GroupControls({ room, group, props }: { room: RoomRecord; group: GroupRecord | undefined; props: RoomHeaderProps }) {
  const name = group?.name || 'Group';
  const closed = isClosedRoom(room);
  return (
    <>
      <ConfirmAction
        label={
          <>
            <span className="stop-square" aria-hidden="true" />
            Stop group
          </>
        }
        tooltip="Stop the turns in flight in this group (the group, its members and its history are left alone)"
        className="header-stop"
        disabled={closed}
        title="Stop this group’s turns?"
        body={
          <p>
            Whoever is speaking right now stops mid-turn, and the transcript says so. That is all it does: the group, its members
            and everything said in here are left exactly as they are, and you can send the next message straight away.
          </p>
        }
        confirmLabel="Stop turns"
        runningLabel="Stopping…"
        failureText="Failed to stop the group's turns"
        run={async () => {
          const stopped = await props.onStopTurns(room.id);
          return stopped ? undefined : NOTHING_RUNNING;
        }}
      />
      <ConfirmAction
        label="New Chat"
        tooltip="Clear this group’s conversation and start fresh"
        className="header-button"
        disabled={closed || !group}
        title={`Start a new chat in ${name}?`}
        body={<p>The agents of {name} start from an empty conversation. What was said so far is kept in history.</p>}
        confirmLabel="New Chat"
        runningLabel="Starting…"
        failureText="Failed to start a new chat"
        run={async () => {
          if (group) await props.onNewGroupChat(group.id);
        }}
      />
    </>
  );
}

function agentNames(room: RoomRecord, agents: AgentsBySlug): string[] {
  return (room.participants ?? []).filter((p) => roomAddressSlug(p) !== null).map((p) => participantName(p, agents));
}

/** The header above a room: what it is, whether it is live, and the controls that end or stop it. */
export function RoomHeader(props: RoomHeaderProps) {
  const { room, agent } = props;
  const agents = useAgentsBySlug();
  const speaking = useChatStore((s) => isRoomSpeaking(s.rooms[room.id], s.roomSpeakers[room.id]));
  const group = useChatStore((s) => (isGroupRoom(room) ? groupOfRoom(s.groups, room) : undefined));
  const participants = room.participants ?? [];
  const names = agentNames(room, agents);
  const groupRoom = isGroupRoom(room);
  const title = groupRoom ? group?.name || 'Group' : (room.goal ?? '').split(/\r?\n/)[0]!.trim() || room.id;
  const budget = room.turn_budget ?? 0;
  const agentName = agent?.name || 'Agent';
  return (
    <header className="chat-header room-header" data-room-kind={groupRoom ? 'group' : 'agent'}>
      {!groupRoom && (
        <button
          type="button"
          className="header-button room-back"
          title={`Back to ${agentName}’s chat`}
          aria-label={`Back to ${agentName}’s chat`}
          onClick={() => useChatStore.getState().setActiveRoom(null)}
        >
          <span aria-hidden="true">←</span>
          <Avatar agent={agent} size={22} />
          <span className="room-back-name">{agentName}</span>
        </button>
      )}
      <ParticipantAvatars participants={participants} agents={agents} size={22} />
      <div className="chat-header-title">
        <h1 title={room.goal || room.id}>{title}</h1>
        <div className="room-header-line">
          {groupRoom && <span className="room-participant-line">{groupParticipantLine(names)}</span>}
          <RoomStatus room={room} connected={props.roomConnected} speaking={speaking} who={groupRoom ? '' : names.join(', ')} />
          {budget > 0 && (
            <span className="room-turns" title="Turns used of this room’s budget">
              {room.turns_used ?? 0}/{budget} turns
            </span>
          )}
        </div>
      </div>
      <div className="chat-header-actions">
        {groupRoom ? (
          <GroupControls room={room} group={group} props={props} />
        ) : (
          <>
            {agent && (
              <StopControl
                agentName={agent.name}
                label={`Stop ${agent.name}`}
                disabled={!props.agentConnected}
                onStop={() => props.onStopAgent(agent.slug)}
              />
            )}
            <EndRoom room={room} onTerminate={props.onTerminate} />
          </>
        )}
      </div>
    </header>
  );
}
