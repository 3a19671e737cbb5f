// The chat view mounts this once: it wires the connection controller to the page (sockets, the
// service, the stores, timers) and to React.

import { useLayoutEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { api } from '../api';
import { useGatewayStore } from '../client/gateway';
import { chatStore } from '../frame/chatStore';
import { useDeploymentStore } from '../frame/deploymentStore';
import { takeGateAgentRows } from '../frame/gateWiring';
import { TolveAgentSocket } from '../socket/agentSocket';
import { createAndStartAgent } from '../../agents/creation';
import { announceTurnStart } from '../../conversations/store/turnStarts';
import {
  EMPTY_MESSAGES,
  flushStreamingBatcher,
  flushStreamPreviewBatcher,
  saveWithLiveText,
  useChatStore,
} from '../../conversations/store/useChatStore';
import { ConnectionController, type ConnectionDeps } from './controller';
import { getUserLocale } from './helpers';
import { agentGate, rosterInOrder } from './roster';
import type { HistoryView, TolveConnection } from './types';

const NO_HISTORY: HistoryView = Object.freeze({ hasOlder: false, loading: false, error: null });

function pageDeps(): ConnectionDeps {
  return {
    store: useChatStore,
    rehydrate: () => chatStore.load(),
    api,
    createSocket: (slug, sessionSlug) => new TolveAgentSocket(slug, sessionSlug),
    // Creation talks to the service's catalogue and the chat store by default.
    createAndStartAgent: (input) => createAndStartAgent(input),
    deployment: useDeploymentStore,
    gatewayOk: () => useGatewayStore.getState().state.kind === 'ok',
    announceTurnStart,
    flushBatchers: () => {
      flushStreamingBatcher();
      flushStreamPreviewBatcher();
    },
    flushPreviewBatcher: flushStreamPreviewBatcher,
    saveWithLiveText,
    revokeObjectUrl: (url) => URL.revokeObjectURL(url),
    reloadPage: () => window.location.reload(),
    locale: () => getUserLocale(),
    now: () => Date.now(),
    setTimer: (run, ms) => window.setTimeout(run, ms),
    clearTimer: (handle) => window.clearTimeout(handle as number),
    log: console,
    takeStartRows: takeGateAgentRows,
  };
}

export interface TolveConnectionOptions {
  /**
   * Nothing starts (no socket, no roster, no polling) until this settles: the start-up gate builds
   * the chat page behind its loading screen and opens it once the service is found and checked.
   */
  opened?: Promise<void>;
  deps?: () => ConnectionDeps;
}

/** Keeps the agents' chats live; see `TolveConnection` for what it gives. */
export function useTolveConnection({ opened, deps }: TolveConnectionOptions = {}): TolveConnection {
  const [controller] = useState(() => new ConnectionController((deps ?? pageDeps)()));
  // The view asks for the chat on screen: whatever its caller hands over (a click event) is not a chat key.
  const loadOlderHistory = useMemo(() => () => void controller.loadOlderHistory(), [controller]);
  const view = useSyncExternalStore(controller.subscribe, controller.getView);

  // Started before the page is painted, so the roster's reads overlap the chat's first paint.
  useLayoutEffect(() => {
    let live = true;
    let started = false;
    const flush = () => controller.flushStreaming();
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') flush();
    };
    const begin = () => {
      if (!live) return;
      started = true;
      controller.start();
      window.addEventListener('beforeunload', flush);
      window.addEventListener('pagehide', flush);
      document.addEventListener('visibilitychange', onVisibility);
    };
    if (opened) void opened.then(begin);
    else begin();
    return () => {
      live = false;
      if (!started) return;
      window.removeEventListener('beforeunload', flush);
      window.removeEventListener('pagehide', flush);
      document.removeEventListener('visibilitychange', onVisibility);
      controller.stop();
    };
  }, [controller, opened]);

  const activeAgentId = useChatStore((s) => s.activeAgentId);
  const activeChatKey = useChatStore((s) => s.activeChatByAgent[s.activeAgentId] ?? s.activeAgentId);
  const messages = useChatStore((s) => s.agentMessages[activeChatKey] ?? EMPTY_MESSAGES);
  const thinking = useChatStore((s) => s.agentThinking[activeChatKey] === true);
  const fetchedAgents = useChatStore((s) => s.fetchedAgents);
  const agentOrder = useChatStore((s) => s.agentOrder);
  const agentOverrides = useChatStore((s) => s.agentOverrides);

  const agents = useMemo(
    () => rosterInOrder(fetchedAgents, agentOrder, agentOverrides),
    [fetchedAgents, agentOrder, agentOverrides],
  );
  const activeAgent = useMemo(() => agents.find((a) => a.id === activeAgentId), [agents, activeAgentId]);
  const connecting = view.connecting[activeAgentId] === true;
  const gate = useMemo(
    () =>
      agentGate({
        mainConnecting: connecting,
        disabled: view.disabled[activeAgentId] === true,
        enabled: view.enabled,
        polled: view.statuses[activeAgentId],
        rosterStatus: activeAgent?.status,
      }),
    [connecting, view.disabled, view.enabled, view.statuses, activeAgentId, activeAgent?.status],
  );

  return {
    connected: view.connected[activeAgentId] === true,
    connecting,
    agentNotRunning: view.notRunning[activeAgentId] === true,
    thinking,
    messages,
    agents,
    activeAgentId,
    activeAgent,
    gate,
    authSignedOut: view.authSignedOut,
    authMessage: view.authMessage,
    signingIn: view.signingIn,
    handleClaudeLogin: controller.handleClaudeLogin,
    handleSend: controller.handleSend,
    handleStop: controller.handleStop,
    handleSwitchAgent: controller.handleSwitchAgent,
    handleStartAgent: controller.handleStartAgent,
    handleEmergencyStop: controller.handleEmergencyStop,
    handleReEnable: controller.handleReEnable,
    handleCreateAgent: controller.handleCreateAgent,
    handleDeleteAgent: controller.handleDeleteAgent,
    clearChat: controller.clearChat,
    deleteChat: controller.deleteChat,
    restoreText: view.restoreText,
    handleRestoreConsumed: controller.handleRestoreConsumed,
    forceScrollCounter: view.forceScrollCounter,
    attentionScrollCounter: view.attentionScrollCounter,
    history: view.history[activeChatKey] ?? NO_HISTORY,
    loadOlderHistory,
  };
}
