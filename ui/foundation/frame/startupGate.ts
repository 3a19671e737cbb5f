import type { Diagnostics } from '../api/types';
import type { HealthRecord } from '../shell';

export type GateState = 'loading' | 'backend-failed' | 'workspace-unreachable' | 'onboarding' | 'chat';

/** Any health status but starting or failed means the service is ready. */
export type GateHealth = HealthRecord;

export interface GateSnapshot {
  state: GateState;
  health: GateHealth | null;
}

export interface GateDeps {
  buildTarget: 'desktop' | 'web';
  loadChatStore(): unknown;
  backendHealth(): Promise<GateHealth | null>;
  getDiagnostics(): Promise<Diagnostics>;
  listAgents(): Promise<readonly unknown[]>;
  updateDeployment(diagnostics: Diagnostics): void;
  /**
   * Called before each check's reads: the shell has found the service on the port to be ours (or,
   * with no shell to ask, there is nothing more to learn first).
   */
  serviceFound?(): void;
  /** Called when a check opens the chat, before it is shown: the agents just listed are current. */
  openingChat?(): void;
  restartBackend(): Promise<unknown>;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

export const GATE_MAX_ATTEMPTS = 40;
export const GATE_RETRY_MS = 1000;
/**
 * While the shell reports the service starting in the first seconds of a series, the gate looks
 * again this often: a service that comes up a few hundred milliseconds after the page is met then,
 * not at the next whole second. These quick looks fill the seconds between counted attempts, so the
 * attempts still fall once a second and the gate still gives up after the 40th.
 */
export const GATE_QUICK_RETRY_MS = 100;
/** The counted attempts (the first seconds of a series) whose waits are filled with quick looks. */
export const GATE_QUICK_ATTEMPTS = 5;
const QUICK_LOOKS_PER_RETRY = GATE_RETRY_MS / GATE_QUICK_RETRY_MS;

/**
 * Whether a model provider can answer. Outside a hosted workspace a connected ChatGPT or Gemini
 * account is enough; otherwise Claude decides: a key-based auth mode needs its key, any other mode a
 * signed-in account.
 */
export function isProviderReady(diagnostics: Diagnostics): boolean {
  const hosted = diagnostics.deployment === 'hosted';
  const engines = diagnostics.engines ?? {};
  if (!hosted && [engines.codex, engines.gemini].some((engine) => engine?.available && engine.connected)) {
    return true;
  }
  const mode = diagnostics.auth_mode;
  if (mode === 'api_key' || mode === 'openrouter') return diagnostics.auth_state !== 'api_key_missing';
  return diagnostics.claude_auth?.loggedIn === true;
}

/** The desktop build opens the chat whenever agents exist: signing in again is done from there. */
export function chooseStartView(
  agentCount: number,
  providerReady: boolean,
  buildTarget: 'desktop' | 'web',
): 'chat' | 'onboarding' {
  return agentCount > 0 && (providerReady || buildTarget === 'desktop') ? 'chat' : 'onboarding';
}

export interface StartupGate {
  snapshot(): GateSnapshot;
  /** Starts (or restarts) a series of checks from `loading`. */
  start(): void;
  /** The engine-failed screen's Retry: restart the service, whatever that answers, then start. */
  retryAfterRestart(): Promise<void>;
  /** Leaves the gate in `chat`, as onboarding does when it finishes. */
  enterChat(): void;
  /** Cancels the pending check; late answers of a cancelled series are dropped. */
  cancel(): void;
}

export function createStartupGate(deps: GateDeps, onChange: (snapshot: GateSnapshot) => void): StartupGate {
  let current: GateSnapshot = { state: 'loading', health: null };
  let attempts = 0;
  let quickLooks = 0;
  let series = 0;
  let timer: unknown = null;

  const publish = (next: GateSnapshot) => {
    current = next;
    onChange(next);
  };

  const clearPending = () => {
    if (timer !== null) deps.clearTimer(timer);
    timer = null;
  };

  /** Checks again after a second; `quickly`, after a tenth of one, counting an attempt every tenth look. */
  const again = (run: number, quickly = false) => {
    const counted = !quickly || ++quickLooks % QUICK_LOOKS_PER_RETRY === 0;
    timer = deps.setTimer(
      () => {
        timer = null;
        void check(run, counted);
      },
      quickly ? GATE_QUICK_RETRY_MS : GATE_RETRY_MS,
    );
  };

  async function check(run: number, counted = true): Promise<void> {
    if (counted) attempts += 1;
    let health: GateHealth | null = null;
    if (deps.buildTarget === 'desktop') {
      // Nothing goes to the port before the shell has found the service there to be ours: the
      // service's reads carry its token, which another program on the port must not see.
      health = await deps.backendHealth().catch(() => null);
      if (run !== series) return;
      if (health?.status === 'failed') return publish({ state: 'backend-failed', health });
      if (health?.status === 'starting') {
        if (attempts >= GATE_MAX_ATTEMPTS) return publish({ state: 'backend-failed', health });
        return again(run, attempts <= GATE_QUICK_ATTEMPTS);
      }
    }
    deps.serviceFound?.();
    try {
      const [diagnostics, agents] = await Promise.all([deps.getDiagnostics(), deps.listAgents()] as const);
      if (run !== series) return;
      deps.updateDeployment(diagnostics);
      const view = chooseStartView(agents.length, isProviderReady(diagnostics), deps.buildTarget);
      if (view === 'chat') deps.openingChat?.();
      publish({ state: view, health: null });
    } catch {
      if (run !== series) return;
      if (attempts < GATE_MAX_ATTEMPTS) return again(run);
      if (deps.buildTarget === 'web') publish({ state: 'workspace-unreachable', health: null });
      else publish({ state: 'backend-failed', health });
    }
  }

  const gate: StartupGate = {
    snapshot: () => current,
    start() {
      clearPending();
      series += 1;
      attempts = 0;
      quickLooks = 0;
      deps.loadChatStore();
      if (current.state !== 'loading' || current.health !== null) publish({ state: 'loading', health: null });
      void check(series);
    },
    async retryAfterRestart() {
      try {
        await deps.restartBackend();
      } catch {
        // The restart's answer is not read; the fresh checks tell what happened.
      }
      gate.start();
    },
    enterChat() {
      clearPending();
      series += 1;
      publish({ state: 'chat', health: null });
    },
    cancel() {
      clearPending();
      series += 1;
    },
  };
  return gate;
}
