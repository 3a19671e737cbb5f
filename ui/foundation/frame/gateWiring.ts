import { api } from '../api';
import type { AgentRow } from '../api/types';
import { benchMark } from '../bench/benchMark';
import { BUILD_TARGET, backendHealth, holdServiceToken, restartBackend } from '../client';
import type { ChatStoreLink } from './chatStoreLink';
import { useDeploymentStore } from './deploymentStore';
import type { GateDeps } from './startupGate';

let listed: AgentRow[] | null = null;
let handed: AgentRow[] | null = null;

/**
 * The agents the gate listed as it opened the chat, once: the chat's connection starts its roster
 * from them instead of listing the agents a second time. Null when the gate did not open the chat
 * (onboarding creates agents, so its list would be out of date) or the list was already taken.
 */
export function takeGateAgentRows(): AgentRow[] | null {
  const rows = handed;
  handed = null;
  return rows;
}

/** The start-up gate wired to the shell, the service and the page's stores. */
export function serviceGateDeps(chat: Pick<ChatStoreLink, 'load'>): GateDeps {
  // What the page prepares while the gate waits (the chat page behind the loading screen) may ask
  // for the service's token; it waits until the shell has found the service on the port to be ours.
  const releaseToken = BUILD_TARGET === 'desktop' ? holdServiceToken() : () => undefined;
  return {
    buildTarget: BUILD_TARGET,
    loadChatStore: () => chat.load(),
    backendHealth: async () => {
      const health = await backendHealth();
      if (health && health.status !== 'starting' && health.status !== 'failed') benchMark('health-answered', health.status);
      return health;
    },
    serviceFound: releaseToken,
    getDiagnostics: () => api.getDiagnostics(),
    listAgents: async () => {
      const agents = await api.listAgents();
      listed = agents;
      benchMark('gate-listed', { agents: agents.length });
      return agents;
    },
    openingChat: () => {
      handed = listed;
    },
    updateDeployment: (diagnostics) => useDeploymentStore.getState().update(diagnostics),
    restartBackend,
    setTimer: (run, ms) => window.setTimeout(run, ms),
    clearTimer: (handle) => window.clearTimeout(handle as number),
  };
}
