import { useEffect, useId, useMemo } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { api } from '../api';
import { invokeShell } from '../shell/bridge';
import { createUpdateFlow, isRunningPhase, phaseLabel, type FlowPhase, type UpdateFlow } from './flow';

/** The page's one update flow: the banner and the update panel start and watch the same one. */
export const updateFlow: UpdateFlow = createUpdateFlow({
  service: api,
  installWithShell: (version) => invokeShell('install_update', { version }),
  now: () => Date.now(),
  sleep: (ms) => new Promise((done) => setTimeout(done, ms)),
});

export interface UpdateFlowHandle {
  phase: FlowPhase;
  /** The flow runs (a start is ignored meanwhile). */
  running: boolean;
  /** What the running flow is doing, in words, or null. */
  label: string | null;
  /** Why the flow failed, while it shows as failed. */
  failure: string | null;
  later: string | null;
  busyNames: string[];
  progress: number | null;
  /** This view started the flow and the user must confirm stopping busy agents. */
  dialogOpen: boolean;
  start(version: string): void;
  restartAnyway(): void;
  notNow(): void;
  postpone(version: string): void;
}

/**
 * One view's handle on the update flow. `nameOf` gives an agent's display name from its slug.
 * A view that goes away while it asks the user to confirm leaves the flow as "Not now" would.
 */
export function useUpdateFlow(nameOf: (slug: string) => string, flow: UpdateFlow = updateFlow): UpdateFlowHandle {
  const me = useId();
  const state = useStore(
    flow.store,
    useShallow((s) => ({ phase: s.phase, owner: s.owner, failure: s.failure, later: s.later, busyNames: s.busyNames, progress: s.progress })),
  );

  useEffect(
    () => () => {
      const { phase, owner } = flow.store.getState();
      if (phase === 'confirming' && owner === me) flow.notNow();
    },
    [flow, me],
  );

  return useMemo(
    () => ({
      phase: state.phase,
      running: isRunningPhase(state.phase),
      label: phaseLabel(state.phase),
      failure: state.phase === 'failed' ? state.failure : null,
      later: state.later,
      busyNames: state.busyNames,
      progress: state.progress,
      dialogOpen: state.phase === 'confirming' && state.owner === me,
      start: (version: string) => flow.start(version, me, nameOf),
      restartAnyway: () => flow.restartAnyway(),
      notNow: () => flow.notNow(),
      postpone: (version: string) => flow.postpone(version),
    }),
    [state, flow, me, nameOf],
  );
}
