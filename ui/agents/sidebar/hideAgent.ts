import { agentNotifyWithChats, useChatStore } from '../../conversations/store';
import { setAgentHidden } from './rules';

/**
 * Hides or shows an agent in the sidebar through the chat store: the flag changes at once and is
 * put back when the service refuses. Hiding the agent on screen leaves the room shown (unless a
 * group's room is open) and switches to the next visible agent through `switchTo`.
 */
export function changeAgentHidden(
  agentId: string,
  hidden: boolean,
  switchTo: (agentId: string) => void,
  updateAgentConfig: (slug: string, changes: { hidden: boolean }) => Promise<void>,
): Promise<void> {
  const store = useChatStore.getState;
  return setAgentHidden(
    agentId,
    hidden,
    (nextId) => {
      const state = store();
      const inGroupRoom = state.activeRoomId !== null && state.groups.some((g) => g.room_id === state.activeRoomId);
      if (!inGroupRoom) state.setActiveRoom(null);
      switchTo(nextId);
    },
    {
      agents: () => store().fetchedAgents,
      order: () => store().agentOrder,
      activeAgentId: () => store().activeAgentId,
      notify: () => agentNotifyWithChats(store().agentNotify, store().agentPendingPermissions, store().agentThinking),
      setHiddenInStore: (id, value) => store().setAgentHidden(id, value),
      updateAgentConfig,
    },
  );
}
