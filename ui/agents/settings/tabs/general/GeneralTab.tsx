import { useChatStore } from '../../../../conversations/store/useChatStore';
import { useIsHosted } from '../../../../foundation/frame/deploymentStore';
import { orderAgents } from '../../../sidebar/rules';
import type { TabBodyProps } from '../../frame/types';
import { SettingsSection } from '../../kit';
import { AppearanceEditor } from './AppearanceEditor';
import { DeleteAgentSection } from './DeleteAgentSection';
import { ShowInSidebar, WorkspaceFolder } from './PlacementSections';
import './general.css';

/** The agent's name and look, its place in the sidebar, its folder, and removing it. */
export function GeneralTab({ agent, agentName, frame, chooseAgent, showToast }: TabBodyProps) {
  const hosted = useIsHosted();
  if (!agent) return <p className="settings-note">No agent selected. Pick an agent above, or make sure tolved is running.</p>;

  function afterDeletion(slug: string) {
    const state = useChatStore.getState();
    const next = orderAgents(state.fetchedAgents, state.agentOrder).find((entry) => entry.slug !== slug);
    if (next) chooseAgent(next.id);
  }

  return (
    <div className="settings-stack">
      <SettingsSection heading="Appearance">
        <AppearanceEditor key={agent.id} agentId={agent.id} displayed={agent} />
      </SettingsSection>
      <SettingsSection heading="Sidebar">
        <ShowInSidebar agent={agent} />
      </SettingsSection>
      {!hosted && (
        <SettingsSection heading="Workspace">
          <WorkspaceFolder agent={agent} />
        </SettingsSection>
      )}
      <DeleteAgentSection slug={agent.slug} name={agentName} onDeleteAgent={frame.onDeleteAgent} onDeleted={afterDeletion} showToast={showToast} />
    </div>
  );
}
