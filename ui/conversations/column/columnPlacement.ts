import { create } from 'zustand';
import { useMediaQuery } from '../../foundation/frame/useMediaQuery';
import { isGroupRoom } from '../rooms/roomRules';
import { useChatStore } from '../store/useChatStore';
import { sessionColumnVisible, WIDE_QUERY } from './sessionRows';

/** Whether the column is open as an overlay on a narrow window; it closes after a row is chosen. */
export const useColumnOverlay = create<{ open: boolean; setOpen: (open: boolean) => void }>()((set) => ({
  open: false,
  setOpen: (open) => set({ open }),
}));

export interface ColumnPlacement {
  placement: 'side' | 'overlay' | 'hidden';
  /** The header's "Conversations": uncollapses the side column, or opens the overlay on a narrow window. */
  show: () => void;
  /** «, ×, or a row chosen in the overlay. */
  hide: () => void;
}

export function useColumnPlacement(): ColumnPlacement {
  const wide = useMediaQuery(WIDE_QUERY);
  const collapsed = useChatStore((s) => s.sessionColumnCollapsed);
  // A group room is known by its record, or before its record arrives by the group that owns it.
  const groupRoomOpen = useChatStore(
    (s) => s.activeRoomId !== null && (isGroupRoom(s.rooms[s.activeRoomId]) || s.groups.some((g) => g.room_id === s.activeRoomId)),
  );
  const overlayOpen = useColumnOverlay((s) => s.open);
  return {
    placement: sessionColumnVisible({ wide, collapsed, groupRoomOpen, overlayOpen }),
    show: () => (wide ? useChatStore.getState().setSessionColumnCollapsed(false) : useColumnOverlay.getState().setOpen(true)),
    hide: () => (wide ? useChatStore.getState().setSessionColumnCollapsed(true) : useColumnOverlay.getState().setOpen(false)),
  };
}
