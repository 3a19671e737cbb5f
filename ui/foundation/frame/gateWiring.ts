import { api } from '../api';
import { benchMark } from '../bench/benchMark';
import { BUILD_TARGET, backendHealth, restartBackend } from '../client';
import type { ChatStoreLink } from './chatStoreLink';
import { useDeploymentStore } from './deploymentStore';
import type { GateDeps } from './startupGate';

/** The start-up gate wired to the shell, the service and the page's stores. */
export function serviceGateDeps(chat: Pick<ChatStoreLink, 'load'>): GateDeps {
  return {
    buildTarget: BUILD_TARGET,
    loadChatStore: () => chat.load(),
    backendHealth: async () => {
      const health = await backendHealth();
      if (health && health.status !== 'starting' && health.status !== 'failed') benchMark('health-answered', health.status);
      return health;
    },
    getDiagnostics: () => api.getDiagnostics(),
    listAgents: async () => {
      const agents = await api.listAgents();
      benchMark('gate-listed', { agents: agents.length });
      return agents;
    },
    updateDeployment: (diagnostics) => useDeploymentStore.getState().update(diagnostics),
    restartBackend,
    setTimer: (run, ms) => window.setTimeout(run, ms),
    clearTimer: (handle) => window.clearTimeout(handle as number),
  };
}
