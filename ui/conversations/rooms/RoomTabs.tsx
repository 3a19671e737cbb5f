import { useId, useRef, useState, type KeyboardEvent } from 'react';
import { ConfirmDialog } from '../../agents/dialogs/ConfirmDialog';
import type { RoomRecord } from '../../foundation/api/types';
import { isRoomSpeaking } from '../store/roomTurns';
import { roomHasUnread, useChatStore } from '../store/useChatStore';
import { ParticipantAvatars, useAgentsBySlug, type AgentsBySlug } from './participants';
import { isClosedRoom, roomTabTitle, roomTabTooltip, tabCloseControl } from './roomRules';

export interface RoomTabsProps {
  /** Ends an agent room; a failure is shown beside the tabs. */
  onTerminate: (roomId: string) => Promise<void>;
  onDismiss: (roomId: string) => void;
}

function TabMark({ room, active, unread, speaking }: { room: RoomRecord; active: boolean; unread: boolean; speaking: boolean }) {
  const unreadLabel = isClosedRoom(room) ? 'This room ended' : 'New activity in this room';
  return (
    <>
      {!active && unread && <span className="room-tab-unread" role="img" aria-label={unreadLabel} title={unreadLabel} />}
      {isClosedRoom(room) ? (
        <span className="room-tab-outcome">{room.outcome || 'ended'}</span>
      ) : (
        speaking && <span className="room-tab-live pulse" role="img" aria-label="a turn is in flight" title="a turn is in flight" />
      )}
    </>
  );
}

interface TabProps {
  room: RoomRecord;
  agents: AgentsBySlug;
  active: boolean;
  /** The one tab in the page's Tab order: the active one, else the first. */
  focusable: boolean;
  tabId: string;
  onSelect: () => void;
  onClose: () => void;
  onKeyDown: (event: KeyboardEvent<HTMLButtonElement>) => void;
  tabRef: (element: HTMLButtonElement | null) => void;
}

function RoomTab({ room, agents, active, focusable, tabId, onSelect, onClose, onKeyDown, tabRef }: TabProps) {
  const unread = useChatStore((s) => roomHasUnread(s.roomActivity, s.roomSeenActivity, room.id));
  const speaking = useChatStore((s) => isRoomSpeaking(s.rooms[room.id], s.roomSpeakers[room.id]));
  const close = tabCloseControl(room);
  return (
    <div className={active ? 'room-tab is-active' : 'room-tab'} data-room-id={room.id}>
      <button
        ref={tabRef}
        id={tabId}
        type="button"
        role="tab"
        aria-selected={active}
        tabIndex={focusable ? 0 : -1}
        className="room-tab-button"
        title={roomTabTooltip(room)}
        onClick={onSelect}
        onKeyDown={onKeyDown}
      >
        <ParticipantAvatars participants={room.participants ?? []} agents={agents} size={16} />
        <span className="room-tab-title">{roomTabTitle(room)}</span>
        <TabMark room={room} active={active} unread={unread} speaking={speaking} />
      </button>
      <button type="button" className="modal-close room-tab-close" aria-label={close.label} title={close.tooltip} onClick={onClose}>
        ×
      </button>
    </div>
  );
}

/** Agent rooms as tabs above the chat: click to watch one, × to dismiss an ended room or end an open one. */
export function RoomTabs({ onTerminate, onDismiss }: RoomTabsProps) {
  const tabIds = useChatStore((s) => s.roomTabs);
  const rooms = useChatStore((s) => s.rooms);
  const activeRoomId = useChatStore((s) => s.activeRoomId);
  const agents = useAgentsBySlug();
  const [error, setError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<RoomRecord | null>(null);
  const buttons = useRef(new Map<string, HTMLButtonElement>());
  const baseId = useId();

  const shown = tabIds.map((id) => rooms[id]).filter((room): room is RoomRecord => room !== undefined);
  if (shown.length === 0) return null;

  const end = async (room: RoomRecord) => {
    try {
      await onTerminate(room.id);
    } catch (failure) {
      console.error('[RoomTabs] terminate failed:', failure);
      setError('Could not end that room — try again.');
    }
  };

  const close = (room: RoomRecord) => {
    setError(null);
    const state = useChatStore.getState();
    if (isClosedRoom(room)) onDismiss(room.id);
    else if (isRoomSpeaking(room, state.roomSpeakers[room.id])) setConfirming(room);
    else void end(room);
  };

  const select = (id: string) => useChatStore.getState().setActiveRoom(id);
  const moveFocus = (event: KeyboardEvent<HTMLButtonElement>, room: RoomRecord) => {
    const at = shown.indexOf(room);
    const target =
      event.key === 'ArrowRight' ? shown[(at + 1) % shown.length]
      : event.key === 'ArrowLeft' ? shown[(at - 1 + shown.length) % shown.length]
      : event.key === 'Home' ? shown[0]
      : event.key === 'End' ? shown[shown.length - 1]
      : undefined;
    if (event.key === 'Delete') {
      event.preventDefault();
      close(room);
      return;
    }
    if (!target) return;
    event.preventDefault();
    select(target.id);
    buttons.current.get(target.id)?.focus();
  };

  // The tabs sit each beside its own close button, so the tab list claims them through aria-owns
  // rather than holding buttons that are not tabs.
  const tabId = (room: RoomRecord) => `${baseId}-${shown.indexOf(room)}`;
  return (
    <div className="room-tabs">
      <div role="tablist" aria-label="Rooms" aria-owns={shown.map(tabId).join(' ')} className="room-tabs-list" />
      {shown.map((room) => (
        <RoomTab
          key={room.id}
          room={room}
          agents={agents}
          active={room.id === activeRoomId}
          focusable={room.id === activeRoomId || (!shown.some((r) => r.id === activeRoomId) && room === shown[0])}
          tabId={tabId(room)}
          onSelect={() => select(room.id)}
          onClose={() => close(room)}
          onKeyDown={(event) => moveFocus(event, room)}
          tabRef={(element) => {
            if (element) buttons.current.set(room.id, element);
            else buttons.current.delete(room.id);
          }}
        />
      ))}
      {error && (
        <p className="room-tabs-error" role="alert">
          {error}
        </p>
      )}
      {confirming && (
        <ConfirmDialog
          title="End this room?"
          body={
            <p>
              {roomTabTitle(confirming)} — a turn is still in flight. Closing the tab ends the room: the agents stop mid-turn and the
              room reports back as blocked. The transcript is kept in history.
            </p>
          }
          confirmLabel="End room"
          danger
          onCancel={() => setConfirming(null)}
          onConfirm={() => {
            const room = confirming;
            setConfirming(null);
            void end(room);
          }}
        />
      )}
    </div>
  );
}
