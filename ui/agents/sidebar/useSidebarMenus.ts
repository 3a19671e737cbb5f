import { useEffect, useState, type MouseEvent } from 'react';
import { clampMenu } from './ContextMenu';
import type { GroupMenuView } from './sidebarMenus';

/** Where a menu stands and who opened it (focus goes back there when it closes). */
export interface MenuAnchor {
  x: number;
  y: number;
  opener: HTMLElement | null;
  focusFirst: 'first' | 'last';
}

export type AgentMenuState = MenuAnchor & { agentId: string };
export type GroupMenuState = MenuAnchor & { groupId: string; view: GroupMenuView };

// The farthest right and down each menu's corner may stand, from the window's right and bottom edges.
const AGENT_MENU = { right: 176, bottom: 164 };
const NEW_MENU = { right: 176, bottom: 90 };
const GROUP_MENU = { right: 196, bottom: 180 };

/** Beside a control: 6 pixels right of its right edge, level with its top. */
function besideControl(control: HTMLElement, limits: { right: number; bottom: number }) {
  const box = control.getBoundingClientRect();
  return clampMenu(box.right + 6, box.top, limits.right, limits.bottom);
}

/**
 * At the pointer for a right-click; beside the control when the menu key or Shift+F10 opened it
 * (the event then carries no pointer position).
 */
function atEvent(event: MouseEvent, limits: { right: number; bottom: number }): MenuAnchor {
  const opener = event.currentTarget as HTMLElement;
  const fromKeyboard = event.clientX === 0 && event.clientY === 0;
  const at = fromKeyboard ? besideControl(opener, limits) : clampMenu(event.clientX, event.clientY, limits.right, limits.bottom);
  return { ...at, opener, focusFirst: 'first' };
}

function fromControl(control: HTMLElement, limits: { right: number; bottom: number }, focusFirst: 'first' | 'last'): MenuAnchor {
  return { ...besideControl(control, limits), opener: control, focusFirst };
}

/**
 * The sidebar's three menus: at most one is open. Each opens kept inside the window and remembers
 * the control that opened it; Escape closes whichever is open.
 */
export function useSidebarMenus() {
  const [agentMenu, setAgentMenu] = useState<AgentMenuState | null>(null);
  const [newMenu, setNewMenu] = useState<MenuAnchor | null>(null);
  const [groupMenu, setGroupMenu] = useState<GroupMenuState | null>(null);

  const closeAll = () => {
    setAgentMenu(null);
    setNewMenu(null);
    setGroupMenu(null);
  };

  useEffect(() => {
    if (!agentMenu && !newMenu && !groupMenu) return undefined;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'Escape') closeAll();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [agentMenu, newMenu, groupMenu]);

  return {
    agentMenu,
    newMenu,
    groupMenu,
    /** A right-click (or the menu key) on an agent's avatar or name. */
    openAgentMenu(event: MouseEvent, agentId: string) {
      event.preventDefault();
      closeAll();
      setAgentMenu({ agentId, ...atEvent(event, AGENT_MENU) });
    },
    /** The agent row's "More actions" button. */
    openAgentMenuFrom(control: HTMLElement, agentId: string, focusFirst: 'first' | 'last' = 'first') {
      closeAll();
      setAgentMenu({ agentId, ...fromControl(control, AGENT_MENU, focusFirst) });
    },
    openGroupMenu(event: MouseEvent, groupId: string) {
      event.preventDefault();
      closeAll();
      setGroupMenu({ groupId, view: 'root', ...atEvent(event, GROUP_MENU) });
    },
    openGroupMenuFrom(control: HTMLElement, groupId: string, focusFirst: 'first' | 'last' = 'first') {
      closeAll();
      setGroupMenu({ groupId, view: 'root', ...fromControl(control, GROUP_MENU, focusFirst) });
    },
    openNewMenu(control: HTMLElement, focusFirst: 'first' | 'last' = 'first') {
      closeAll();
      setNewMenu(fromControl(control, NEW_MENU, focusFirst));
    },
    showGroupRemoveView: () => setGroupMenu((menu) => (menu ? { ...menu, view: 'remove' } : menu)),
    closeAll,
  };
}
