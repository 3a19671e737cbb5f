import { useEffect, useState, type MouseEvent } from 'react';
import { clampMenu } from './ContextMenu';
import type { GroupMenuView } from './sidebarMenus';

export type AgentMenuState = { agentId: string; x: number; y: number };
export type GroupMenuState = { groupId: string; x: number; y: number; view: GroupMenuView };
export type NewMenuState = { x: number; y: number };

/**
 * The sidebar's three menus: at most one is open. Each opens kept inside the window; Escape closes
 * whichever is open.
 */
export function useSidebarMenus() {
  const [agentMenu, setAgentMenu] = useState<AgentMenuState | null>(null);
  const [newMenu, setNewMenu] = useState<NewMenuState | null>(null);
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

  function openAgentMenu(event: MouseEvent, agentId: string) {
    event.preventDefault();
    closeAll();
    setAgentMenu({ agentId, ...clampMenu(event.clientX, event.clientY, 176, 96) });
  }

  function openGroupMenu(event: MouseEvent, groupId: string) {
    event.preventDefault();
    closeAll();
    setGroupMenu({ groupId, view: 'root', ...clampMenu(event.clientX, event.clientY, 196, 180) });
  }

  function openNewMenu(event: MouseEvent<HTMLButtonElement>) {
    const box = event.currentTarget.getBoundingClientRect();
    closeAll();
    setNewMenu(clampMenu(box.right + 6, box.top, 176, 90));
  }

  return {
    agentMenu,
    newMenu,
    groupMenu,
    openAgentMenu,
    openGroupMenu,
    openNewMenu,
    showGroupRemoveView: () => setGroupMenu((menu) => (menu ? { ...menu, view: 'remove' } : menu)),
    closeAll,
  };
}
