import { useId, useMemo, useRef, useState } from 'react';
import { useChatStore } from '../../conversations/store/useChatStore';
import { useMediaQuery } from '../../foundation/frame/useMediaQuery';
import { ModalShell } from '../dialogs/Modal';
import { Toast } from '../dialogs/Toast';
import { applyOverride, orderAgents } from '../sidebar/rules';
import { AGENT_TABS, INSTALLATION_TABS, isAgentTab, shownTabs, tabEntry } from './catalogue';
import { AgentPicker } from './frame/AgentPicker';
import { ComingSoon } from './frame/ComingSoon';
import { ConfigErrorBanner } from './frame/ConfigErrorBanner';
import { SettingsSideNav, SettingsTopBar, type SettingsNavProps } from './frame/SettingsNav';
import { TabErrorGuard } from './frame/TabErrorGuard';
import type { SettingsFrameProps, TabBodyProps } from './frame/types';
import { useSettingsNavigation } from './frame/useSettingsNavigation';
import { TAB_BODIES } from './tabBodies';
import './settings.css';

const WIDE_QUERY = '(min-width: 640px)';

/** The agents as the picker lists them: the user's order, local names and emoji applied. */
function usePickerAgents() {
  const roster = useChatStore((s) => s.fetchedAgents);
  const order = useChatStore((s) => s.agentOrder);
  const overrides = useChatStore((s) => s.agentOverrides);
  return useMemo(() => orderAgents(roster, order).map((agent) => applyOverride(agent, overrides[agent.id])), [roster, order, overrides]);
}

/** The settings: installation tabs and one agent's tabs in a modal frame over the main window. */
export default function SettingsFrame(props: SettingsFrameProps) {
  const { isOpen, onClose, activeAgentId, ...frame } = props;
  const { env, tab, agentId, chooseTab, chooseAgent } = useSettingsNavigation(isOpen, activeAgentId);
  const wide = useMediaQuery(WIDE_QUERY);
  const agents = usePickerAgents();
  // An agent that left the roster gives way to the first one listed.
  const agent = agents.find((entry) => entry.id === agentId) ?? agents[0] ?? null;
  const titleId = useId();
  const panelId = useId();
  const tabIds = useId();
  const focusOnOpen = useRef<HTMLElement | null>(null);
  const [toast, setToast] = useState<string | null>(null);
  if (!isOpen) return null;

  const entry = tabEntry(tab);
  const agentName = agent?.name || 'This agent';
  const Body = TAB_BODIES[tab];
  const bodyProps: TabBodyProps = { agent, slug: agent?.slug ?? '', agentName, frame: { onClose, ...frame }, chooseAgent, showToast: setToast };
  const body = Body ? <Body {...bodyProps} /> : <ComingSoon label={entry.label(env)} />;
  const tabIdOf = (id: string) => `${tabIds}-${id}`;
  const navProps: SettingsNavProps = {
    env,
    installationTabs: shownTabs(INSTALLATION_TABS, env),
    agentTabs: shownTabs(AGENT_TABS, env),
    agent,
    tab,
    onChoose: chooseTab,
    onClose,
    titleId,
    panelId,
    tabIdOf,
    focusRef: focusOnOpen,
  };
  const panelLabel = wide ? { role: 'tabpanel', 'aria-labelledby': tabIdOf(tab) } : { role: 'region', 'aria-label': entry.label(env) };

  return (
    <ModalShell
      labelledBy={titleId}
      onDismiss={onClose}
      className="settings-frame"
      initialFocus={focusOnOpen}
    >
      <div className={`settings-layout${wide ? ' is-wide' : ' is-narrow'}`}>
        {wide ? <SettingsSideNav {...navProps} /> : <SettingsTopBar {...navProps} />}
        <div id={panelId} className="settings-content" {...panelLabel}>
          {isAgentTab(tab) ? (
            <>
              <div className="settings-agent-header">
                <AgentPicker agents={agents} value={agent?.id ?? ''} onChange={chooseAgent} />
                {agent && <ConfigErrorBanner slug={agent.slug} name={agentName} />}
                <TabHeading label={entry.label(env)} description={entry.description(agentName, env)} />
              </div>
              <div className="settings-body">
                {agent ? (
                  <TabErrorGuard key={`${tab}:${agent.id}`}>{body}</TabErrorGuard>
                ) : (
                  <p className="settings-note">Choose a local agent to configure.</p>
                )}
              </div>
            </>
          ) : (
            <div className="settings-body">
              <TabHeading label={entry.label(env)} description={entry.description(agentName, env)} />
              <TabErrorGuard key={tab}>{body}</TabErrorGuard>
            </div>
          )}
        </div>
      </div>
      {toast && <Toast message={toast} onDismiss={() => setToast(null)} />}
    </ModalShell>
  );
}

function TabHeading({ label, description }: { label: string; description: string }) {
  return (
    <header className="settings-tab-heading">
      <h2>{label}</h2>
      <p>{description}</p>
    </header>
  );
}
