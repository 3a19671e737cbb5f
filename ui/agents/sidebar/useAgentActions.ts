import { useChatStore } from '../../conversations/store';
import type { AgentRecord } from '../../conversations/store/agentRecord';
import { errorText } from '../../foundation/client/errors';
import { useFocusAfterRender } from '../dialogs/focus';
import type { SidebarService } from './AgentSidebar';
import { changeAgentHidden } from './hideAgent';
import type { useReorder } from './useReorder';

export interface AgentActionsOptions {
  onSwitchAgent?: (agentId: string) => void;
  service: { current: SidebarService };
  /** The rows on screen, in order. */
  visible: readonly AgentRecord[];
  reorder: ReturnType<typeof useReorder>;
  closeMenus: () => void;
  setError: (text: string) => void;
}

/** What the sidebar does with an agent: select it, hide it, open its settings, move it a place. */
export function useAgentActions({ onSwitchAgent, service, visible, reorder, closeMenus, setError }: AgentActionsOptions) {
  const focusAfterRender = useFocusAfterRender();
  const avatarOf = (agentId: string) => reorder.rowRefs.current.get(agentId)?.querySelector<HTMLElement>('.sidebar-avatar');

  function switchTo(agentId: string) {
    if (onSwitchAgent) onSwitchAgent(agentId);
    else useChatStore.getState().setActiveAgent(agentId);
  }

  function selectAgent(agentId: string) {
    if (reorder.takeSwallowedClick()) return;
    useChatStore.getState().setActiveRoom(null);
    switchTo(agentId);
  }

  async function hideAgent(agentId: string) {
    closeMenus();
    setError('');
    // Once the row has gone, the focus moves on to the next agent (the one before, for the last).
    const at = visible.findIndex((agent) => agent.id === agentId);
    const neighbours = [visible[at + 1], visible[at - 1]].filter((agent) => agent !== undefined);
    try {
      const hiding = changeAgentHidden(agentId, true, switchTo, (slug, changes) => service.current.updateAgentConfig(slug, changes));
      focusAfterRender(() => (reorder.rowRefs.current.has(agentId) ? null : neighbours.map((agent) => avatarOf(agent.id)).find(Boolean)));
      await hiding;
    } catch (failure) {
      setError(errorText(failure, 'Could not hide that agent.'));
    }
  }

  function configureAgent(agentId: string) {
    const state = useChatStore.getState();
    state.setSettingsIntent({ tab: 'general', scopeAgentId: agentId });
    state.setSettingsOpen(true);
    closeMenus();
  }

  /** "Move up" and "Move down" of an agent's menu; none where the agent cannot go further. */
  function moveActions(agentId: string) {
    const at = visible.findIndex((agent) => agent.id === agentId);
    const agent = visible[at];
    const move = (step: -1 | 1) => () => {
      closeMenus();
      reorder.moveBy(agent, step);
    };
    return {
      moveUp: agent && at > 0 ? move(-1) : null,
      moveDown: agent && at < visible.length - 1 ? move(1) : null,
    };
  }

  return { selectAgent, hideAgent, configureAgent, moveActions };
}
