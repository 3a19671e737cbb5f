import { useState } from 'react';
import type { AgentRecord } from '../../../../conversations/store/agentRecord';
import { useChatStore } from '../../../../conversations/store/useChatStore';
import { api } from '../../../../foundation/api';
import { errorText } from '../../../../foundation/client/errors';
import { openPath } from '../../../../foundation/shell/facilities';
import { canHideAgent, LAST_VISIBLE_REASON } from '../../../sidebar/rules';
import { changeAgentHidden } from '../../../sidebar/hideAgent';
import { ErrorLine, SwitchRow, useBusyAction, useBackendIsLocal } from '../../kit';
import { workspacePath } from './appearanceRules';

export const NOT_LOCAL_REASON = 'Only available on the computer running Quillmoor’s backend';

/** "Show in sidebar": hiding only takes the agent out of the sidebar. */
export function ShowInSidebar({ agent, service = api }: { agent: AgentRecord; service?: Pick<typeof api, 'updateAgentConfig'> }) {
  const roster = useChatStore((s) => s.fetchedAgents);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const lastVisible = !agent.hidden && !canHideAgent(agent.id, roster);

  async function toggle(show: boolean) {
    setBusy(true);
    setError('');
    try {
      await changeAgentHidden(agent.id, !show, (nextId) => useChatStore.getState().setActiveAgent(nextId), (slug, changes) =>
        service.updateAgentConfig(slug, changes),
      );
    } catch (failure) {
      setError(errorText(failure, 'Could not change that. Try again.'));
    } finally {
      setBusy(false);
    }
  }

  return (
    <div className="settings-setting">
      <SwitchRow
        label="Show in sidebar"
        hint="Hiding an agent only removes it from the sidebar. It keeps running, and its chats, channels and scheduled jobs are unaffected."
        checked={!agent.hidden}
        disabled={busy || lastVisible}
        title={lastVisible ? LAST_VISIBLE_REASON : undefined}
        onChange={(show) => void toggle(show)}
      />
      {error && <ErrorLine>{error}</ErrorLine>}
    </div>
  );
}

/** The agent's workspace folder, opened in the file manager on this computer. */
export function WorkspaceFolder({ agent }: { agent: AgentRecord }) {
  const local = useBackendIsLocal();
  const action = useBusyAction();
  const path = workspacePath(agent.directory);
  return (
    <div className="settings-setting">
      <p className="settings-note">Open this agent’s folder to view and edit its files directly.</p>
      <div className="settings-inline">
        <button
          type="button"
          className="button button--quiet"
          disabled={!local || action.busy}
          title={local ? undefined : NOT_LOCAL_REASON}
          onClick={() => void action.run(() => openPath(path), 'Could not open the folder.')}
        >
          Open workspace folder
        </button>
        {action.error && <ErrorLine>{action.error}</ErrorLine>}
      </div>
      <code className="settings-path">{path}</code>
    </div>
  );
}
