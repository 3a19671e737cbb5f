import { useEffect, useState } from 'react';
import { create } from 'zustand';
import { isGroupRoom } from '../rooms/roomRules';
import { useChatStore } from '../store/useChatStore';
import { sessionColumnVisible, WIDE_FROM_PX } from './sessionRows';

/** Whether the column is open as an overlay on a narrow window; it closes after a row is chosen. */
export const useColumnOverlay = create<{ open: boolean; setOpen: (open: boolean) => void }>()((set) => ({
  open: false,
  setOpen: (open) => set({ open }),
}));

function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const update = () => setWidth(window.innerWidth);
    window.addEventListener('resize', update);
    return () => window.removeEventListener('resize', update);
  }, []);
  return width;
}

export interface ColumnPlacement {
  placement: 'side' | 'overlay' | 'hidden';
  /** The header's "Conversations": uncollapses the side column, or opens the overlay on a narrow window. */
  show: () => void;
  /** «, ×, or a row chosen in the overlay. */
  hide: () => void;
}

export function useColumnPlacement(): ColumnPlacement {
  const width = useWindowWidth();
  const collapsed = useChatStore((s) => s.sessionColumnCollapsed);
  // A group room is known by its record, or before its record arrives by the group that owns it.
  const groupRoomOpen = useChatStore(
    (s) => s.activeRoomId !== null && (isGroupRoom(s.rooms[s.activeRoomId]) || s.groups.some((g) => g.room_id === s.activeRoomId)),
  );
  const overlayOpen = useColumnOverlay((s) => s.open);
  const wide = width >= WIDE_FROM_PX;
  return {
    placement: sessionColumnVisible({ width, collapsed, groupRoomOpen, overlayOpen }),
    show: () => (wide ? useChatStore.getState().setSessionColumnCollapsed(false) : useColumnOverlay.getState().setOpen(true)),
    hide: () => (wide ? useChatStore.getState().setSessionColumnCollapsed(true) : useColumnOverlay.getState().setOpen(false)),
  };
}
