import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useChatStore } from '../../../conversations/store/useChatStore';
import { useIsHosted } from '../../../foundation/frame/deploymentStore';
import { resolveTab, type TabEnv, type TabId } from '../catalogue';
import { settingsOpening } from '../opening';

/**
 * The frame's chosen tab and configured agent. The opening is taken from the settings intent (then
 * cleared) or the remembered tab when the frame opens, when the active agent changes and when an
 * intent arrives while it is open; a tab that stops being shown falls back.
 */
export function useSettingsNavigation(isOpen: boolean, activeAgentId: string) {
  const devMode = useChatStore((s) => s.devMode);
  const hosted = useIsHosted();
  const env = useMemo<TabEnv>(() => ({ devMode, hosted }), [devMode, hosted]);
  const intent = useChatStore((s) => s.settingsIntent);

  const open = () => {
    const store = useChatStore.getState();
    return settingsOpening({ intent: store.settingsIntent, lastTab: store.settingsLastTab, roster: store.fetchedAgents, activeAgentId, env });
  };
  const [tab, setTab] = useState<TabId>(() => open().tab);
  const [agentId, setAgentId] = useState(() => open().agentId);
  const envRef = useRef(env);
  envRef.current = env;

  // The agent the last opening was for: clearing the intent must not open the frame again.
  const openedFor = useRef<string | null>(null);
  useEffect(() => {
    if (!isOpen) {
      openedFor.current = null;
      return;
    }
    if (!useChatStore.getState().settingsIntent && openedFor.current === activeAgentId) return;
    openedFor.current = activeAgentId;
    const opening = open();
    setTab(opening.tab);
    setAgentId(opening.agentId);
    if (useChatStore.getState().settingsIntent) useChatStore.getState().setSettingsIntent(null);
    // The environment is handled below; only an opening, a new active agent or an intent reopen.
  }, [isOpen, activeAgentId, intent]);

  useEffect(() => {
    setTab((current) => resolveTab(current, env));
  }, [env]);

  const chooseTab = useCallback((next: TabId) => {
    const resolved = resolveTab(next, envRef.current);
    setTab(resolved);
    useChatStore.getState().setSettingsLastTab(resolved);
  }, []);

  return { env, tab, agentId, chooseTab, chooseAgent: setAgentId };
}
