import { useCallback, useEffect, type RefObject } from 'react';
import type { GroupRecord } from '../../foundation/api/types';
import { errorText } from '../../foundation/client/errors';
import { useChatStore } from '../../conversations/store';
import { useFocusAfterRender } from '../dialogs/focus';
import { memberOf, type GroupDialogMode, type GroupDialogSubmit } from './GroupDialog';
import type { SidebarService } from './AgentSidebar';

/**
 * What the sidebar does with groups: loads them on first showing and after every change, opens a
 * group's room, and creates, renames, fills, empties and deletes groups. Failures of the actions
 * started from a menu go to the sidebar's error line through `setError`.
 */
export function useGroupActions(service: { current: SidebarService }, setError: (text: string) => void, sidebar: RefObject<HTMLElement | null>) {
  const focusAfterRender = useFocusAfterRender();

  const loadGroups = useCallback(async () => {
    try {
      useChatStore.getState().setGroups(await service.current.listGroups());
    } catch (failure) {
      console.warn('[Sidebar] could not load groups:', failure);
    }
  }, [service]);
  useEffect(() => {
    void loadGroups();
  }, [loadGroups]);

  function openGroup(group: GroupRecord) {
    setError('');
    if (!group.room_id) {
      setError(`${group.name} has no room — try restarting Tolve.`);
      return;
    }
    useChatStore.getState().setActiveRoom(group.room_id);
  }

  async function submitGroup(mode: GroupDialogMode, group: GroupRecord | null, changes: GroupDialogSubmit) {
    setError('');
    if (mode === 'create') await service.current.createGroup(changes.name ?? '', changes.members ?? []);
    else if (mode === 'rename' && group) await service.current.updateGroup(group.id, { name: changes.name ?? '' });
    else if (mode === 'add' && group) {
      await service.current.updateGroup(group.id, { members: [...group.members, ...(changes.members ?? []).map(memberOf)] });
    }
    await loadGroups();
  }

  async function removeMember(group: GroupRecord, member: string) {
    setError('');
    try {
      await service.current.updateGroup(group.id, { members: group.members.filter((m) => m !== member) });
      await loadGroups();
    } catch (failure) {
      setError(errorText(failure, 'Could not remove that agent.'));
    }
  }

  /** After the group has gone, the focus goes to the next group, the one before, or "New agent or group". */
  async function deleteGroup(group: GroupRecord) {
    setError('');
    const groups = useChatStore.getState().groups;
    const at = groups.findIndex((entry) => entry.id === group.id);
    const neighbours = [groups[at + 1], groups[at - 1]].filter((entry) => entry !== undefined).map((entry) => entry.id);
    try {
      await service.current.deleteGroup(group.id);
      const state = useChatStore.getState();
      if (group.room_id && state.activeRoomId === group.room_id) state.setActiveRoom(null);
      await loadGroups();
    } catch (failure) {
      setError(errorText(failure, 'Could not delete that group.'));
      return;
    }
    focusAfterRender(() => {
      const rows = neighbours.map((id) => sidebar.current?.querySelector<HTMLElement>(`[data-group-id="${CSS.escape(id)}"] .sidebar-group`));
      return rows.find(Boolean) ?? sidebar.current?.querySelector<HTMLElement>('.sidebar-footer [aria-haspopup="menu"]');
    });
  }

  return { openGroup, submitGroup, removeMember, deleteGroup };
}
