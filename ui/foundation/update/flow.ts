// The update flow: one small state machine for the whole page, shared by every view that can start
// an update (the chat's banner, the settings' update panel). `flowStep` holds its rules as a pure
// function; `createUpdateFlow` drives it through the service and the shell, with time injected.
//
// Every asynchronous step carries the generation of the flow it belongs to; a step whose flow was
// replaced meanwhile (a new start, "Not now") changes nothing.

import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Api } from '../api';
import { HANDOVER_FAILED, PREPARE_FAILED } from './rules';

export type FlowPhase = 'idle' | 'preparing' | 'confirming' | 'backing_up' | 'installing' | 'restarting' | 'failed';

const RUNNING_PHASES: ReadonlySet<FlowPhase> = new Set(['preparing', 'confirming', 'backing_up', 'installing', 'restarting']);

const PHASE_LABELS: Partial<Record<FlowPhase, string>> = {
  preparing: 'Getting ready…',
  backing_up: 'Backing up your agents…',
  installing: 'Starting the update…',
  restarting: 'Restarting to update…',
};

export function isRunningPhase(phase: FlowPhase): boolean {
  return RUNNING_PHASES.has(phase);
}

export function phaseLabel(phase: FlowPhase): string | null {
  return PHASE_LABELS[phase] ?? null;
}

export interface FlowState {
  phase: FlowPhase;
  /** The view that started the flow. */
  owner: string | null;
  /** The version being installed. */
  version: string | null;
  /** Display names of the agents still working, while the user is asked to confirm. */
  busyNames: string[];
  failure: string | null;
  /** The version the user postponed with "Later". */
  later: string | null;
  /** How far the running job's step is (0 to 1), when the service says. */
  progress: number | null;
  /** Identifies the current flow. */
  generation: number;
}

export const INITIAL_FLOW: FlowState = {
  phase: 'idle',
  owner: null,
  version: null,
  busyNames: [],
  failure: null,
  later: null,
  progress: null,
  generation: 0,
};

/** What happens to the flow. Steps of a running flow carry its generation. */
export type FlowEvent =
  | { type: 'start'; version: string; owner: string }
  | { type: 'busy'; generation: number; names: string[] }
  | { type: 'restartAnyway' }
  | { type: 'notNow' }
  | { type: 'started'; generation: number }
  | { type: 'progress'; generation: number; progress: number | null }
  | { type: 'staged'; generation: number }
  | { type: 'restarting'; generation: number }
  | { type: 'fail'; generation: number; text: string }
  | { type: 'postpone'; version: string };

/** The flow's transitions; an event that does not apply leaves the state as it is. */
export function flowStep(state: FlowState, event: FlowEvent): FlowState {
  if ('generation' in event && event.generation !== state.generation) return state;
  switch (event.type) {
    case 'start':
      if (isRunningPhase(state.phase)) return state;
      return {
        ...state,
        phase: 'preparing',
        owner: event.owner,
        version: event.version,
        busyNames: [],
        failure: null,
        progress: null,
        generation: state.generation + 1,
      };
    case 'busy':
      return state.phase === 'preparing' ? { ...state, phase: 'confirming', busyNames: event.names } : state;
    case 'restartAnyway':
      return state.phase === 'confirming' && state.version ? { ...state, phase: 'preparing', busyNames: [] } : state;
    case 'notNow':
      if (state.phase !== 'confirming') return state;
      return { ...INITIAL_FLOW, later: state.later, generation: state.generation + 1 };
    case 'started':
      return state.phase === 'preparing' ? { ...state, phase: 'backing_up', progress: null } : state;
    case 'progress':
      return state.phase === 'backing_up' ? { ...state, progress: event.progress } : state;
    case 'staged':
      return state.phase === 'backing_up' ? { ...state, phase: 'installing', progress: null } : state;
    case 'restarting':
      return state.phase === 'installing' ? { ...state, phase: 'restarting' } : state;
    case 'fail':
      return { ...state, phase: 'failed', failure: event.text, busyNames: [], progress: null };
    case 'postpone':
      return { ...state, later: event.version };
  }
}

export type UpdateService = Pick<Api, 'prepareQuillmoorUpdate' | 'installQuillmoorUpdate' | 'cancelQuillmoorUpdateJob' | 'getQuillmoorUpdate'>;

export interface FlowDeps {
  service: UpdateService;
  /** Hands a staged update to the desktop shell; rejects with the shell's refusal (or without a shell). */
  installWithShell: (version: string) => Promise<unknown>;
  now: () => number;
  sleep: (ms: number) => Promise<void>;
}

/** How long a prepare job may take to stage the update. */
export const STAGING_DEADLINE_MS = 900_000;
const STAGING_POLL_MS = 1_000;

export interface UpdateFlow {
  store: StoreApi<FlowState>;
  /** Starts preparing `version` for `owner` (a view's identity); ignored while a flow runs. */
  start(version: string, owner: string, nameOf?: (slug: string) => string): void;
  /** The busy agents may be stopped: prepare again, going ahead anyway. */
  restartAnyway(): void;
  /** Leaves the confirmation without updating. */
  notNow(): void;
  postpone(version: string): void;
}

export function createUpdateFlow(deps: FlowDeps): UpdateFlow {
  const store = createStore<FlowState>(() => INITIAL_FLOW);
  const dispatch = (event: FlowEvent) => store.setState((state) => flowStep(state, event), true);
  const current = (generation: number) => store.getState().generation === generation;
  const fail = (generation: number, text: string) => dispatch({ type: 'fail', generation, text });

  async function prepare(generation: number, version: string, anyway: boolean, nameOf: (slug: string) => string) {
    let answer;
    try {
      answer = await deps.service.prepareQuillmoorUpdate(version, anyway);
    } catch {
      return fail(generation, PREPARE_FAILED);
    }
    if (!current(generation)) return;
    if (answer.outcome === 'busy' && !anyway) {
      return dispatch({ type: 'busy', generation, names: answer.busy.map(nameOf) });
    }
    if (answer.outcome !== 'started') return fail(generation, PREPARE_FAILED);
    dispatch({ type: 'started', generation });
    await waitForStaging(generation, version);
  }

  async function waitForStaging(generation: number, version: string) {
    const deadline = deps.now() + STAGING_DEADLINE_MS;
    for (;;) {
      const status = await deps.service.getQuillmoorUpdate().catch(() => null);
      if (!current(generation)) return;
      const job = status?.job;
      if (job?.state === 'staged') return install(generation, version);
      if (job?.state === 'failed' || job?.state === 'cancelled' || deps.now() > deadline) return fail(generation, PREPARE_FAILED);
      dispatch({ type: 'progress', generation, progress: typeof job?.progress === 'number' ? job.progress : null });
      await deps.sleep(STAGING_POLL_MS);
      if (!current(generation)) return;
    }
  }

  async function install(generation: number, version: string) {
    dispatch({ type: 'staged', generation });
    let answer;
    try {
      answer = await deps.service.installQuillmoorUpdate(version);
    } catch {
      return fail(generation, PREPARE_FAILED);
    }
    if (!current(generation)) return;
    if (answer.outcome !== 'handed_over') return fail(generation, PREPARE_FAILED);
    // The service replaces the installation and restarts the application itself.
    if (answer.startedBy === 'tolved') return dispatch({ type: 'restarting', generation });
    try {
      await deps.installWithShell(version);
    } catch (refusal) {
      console.warn('[updateFlow] the desktop shell did not start the update:', refusal instanceof Error ? refusal.message : refusal);
      // The staged job must not wait for a hand-over that will never come.
      await deps.service.cancelQuillmoorUpdateJob().catch(() => undefined);
      return fail(generation, HANDOVER_FAILED);
    }
    dispatch({ type: 'restarting', generation });
  }

  const run = (work: Promise<void>) => {
    void work.catch((error: unknown) => console.error('[updateFlow] an update step failed unexpectedly', error));
  };

  return {
    store,
    start(version, owner, nameOf = (slug) => slug) {
      const before = store.getState().generation;
      dispatch({ type: 'start', version, owner });
      const { generation } = store.getState();
      if (generation !== before) run(prepare(generation, version, false, nameOf));
    },
    restartAnyway() {
      const { phase, version, generation } = store.getState();
      if (phase !== 'confirming' || !version) return;
      dispatch({ type: 'restartAnyway' });
      run(prepare(generation, version, true, (slug) => slug));
    },
    notNow() {
      dispatch({ type: 'notNow' });
    },
    postpone(version) {
      dispatch({ type: 'postpone', version });
    },
  };
}
