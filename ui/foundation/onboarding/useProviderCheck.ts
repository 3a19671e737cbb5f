import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../api';
import type { ClaudeAccount } from '../api/types';
import { useDeploymentStore } from '../frame/deploymentStore';
import { readProviderCheck, type ProviderCheck } from './onboardingRules';

export type CheckService = Pick<typeof api, 'getDiagnostics' | 'listAgents'>;

export interface ProviderCheckState {
  check: ProviderCheck | null;
  checking: boolean;
  failed: boolean;
  /** Runs the check again; an answer that comes after a newer check started is dropped. */
  recheck: () => Promise<void>;
  /** A sign-in that ended with an account makes it the known account at once. */
  setClaudeAuth: (account: ClaudeAccount) => void;
}

/** The provider check of the first run: the service's diagnostics and its agents, asked together. */
export function useProviderCheck(service: CheckService = api): ProviderCheckState {
  const [check, setCheck] = useState<ProviderCheck | null>(null);
  const [checking, setChecking] = useState(true);
  const [failed, setFailed] = useState(false);
  const latest = useRef(0);

  const recheck = useCallback(async () => {
    const run = ++latest.current;
    setChecking(true);
    setFailed(false);
    try {
      const [diagnostics, agents] = await Promise.all([service.getDiagnostics(), service.listAgents()]);
      if (run !== latest.current) return;
      useDeploymentStore.getState().update(diagnostics);
      setCheck(readProviderCheck(diagnostics, agents));
    } catch {
      if (run === latest.current) setFailed(true);
    } finally {
      if (run === latest.current) setChecking(false);
    }
  }, [service]);

  useEffect(() => {
    void recheck();
    return () => {
      latest.current += 1;
    };
  }, [recheck]);

  const setClaudeAuth = useCallback((account: ClaudeAccount) => {
    setCheck((current) => (current ? { ...current, claudeAuth: account } : current));
  }, []);

  return { check, checking, failed, recheck, setClaudeAuth };
}
