import { create } from 'zustand';
import type { EngineState } from '../api/types';

export type EngineCapabilities = { codex?: EngineState; gemini?: EngineState };

export interface DeploymentState {
  deployment: string | null;
  authMode: string | null;
  cloudClaudeLogin: boolean;
  engines: EngineCapabilities;
  update(answer: DeploymentAnswer): void;
}

/** Any service answer that carries some of these members: diagnostics, auth state, or a part. */
export interface DeploymentAnswer {
  deployment?: string | null;
  auth_mode?: string | null;
  claude_cloud_login?: unknown;
  engines?: EngineCapabilities | null;
}

type DeploymentFields = Omit<DeploymentState, 'update'>;

/** A member that is present and not null replaces its field; absent members leave it alone. */
export function mergeDeployment(current: DeploymentFields, answer: DeploymentAnswer): Partial<DeploymentFields> {
  const next: Partial<DeploymentFields> = {};
  if (answer.deployment != null) next.deployment = answer.deployment;
  if (answer.auth_mode != null) next.authMode = answer.auth_mode;
  if (answer.claude_cloud_login != null) next.cloudClaudeLogin = answer.claude_cloud_login === true;
  if (answer.engines != null) next.engines = answer.engines;
  const changed = (Object.keys(next) as (keyof DeploymentFields)[]).some((key) => next[key] !== current[key]);
  return changed ? next : {};
}

export const useDeploymentStore = create<DeploymentState>()((set, get) => ({
  deployment: null,
  authMode: null,
  cloudClaudeLogin: false,
  engines: {},
  update(answer) {
    const next = mergeDeployment(get(), answer);
    if (Object.keys(next).length > 0) set(next);
  },
}));

export function useIsHosted(): boolean {
  return useDeploymentStore((state) => state.deployment === 'hosted');
}
