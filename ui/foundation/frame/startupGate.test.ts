import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Diagnostics } from '../api/types';
import type { HealthRecord } from '../shell';
import {
  GATE_MAX_ATTEMPTS,
  GATE_QUICK_ATTEMPTS,
  createStartupGate,
  isProviderReady,
  type GateDeps,
  type GateSnapshot,
} from './startupGate';

const signedIn: Diagnostics = { auth_mode: 'subscription', auth_state: 'ok', claude_auth: { loggedIn: true } };
const signedOut: Diagnostics = { auth_mode: 'subscription', auth_state: 'signed_out', claude_auth: { loggedIn: false } };

function harness(overrides: Partial<GateDeps> = {}) {
  const seen: GateSnapshot[] = [];
  const deps: GateDeps = {
    buildTarget: 'desktop',
    loadChatStore: vi.fn(),
    backendHealth: vi.fn(async (): Promise<HealthRecord | null> => ({ status: 'running', error: null, log_tail: [] })),
    getDiagnostics: vi.fn(async () => signedIn),
    listAgents: vi.fn(async () => [{ slug: 'ada' }]),
    updateDeployment: vi.fn(),
    restartBackend: vi.fn(async () => null),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    ...overrides,
  };
  const gate = createStartupGate(deps, (snapshot) => seen.push(snapshot));
  return { deps, gate, seen, last: () => gate.snapshot() };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('isProviderReady', () => {
  it.each<[string, Diagnostics, boolean]>([
    ['signed-in Claude account', signedIn, true],
    ['signed-out Claude account', signedOut, false],
    ['API key present', { auth_mode: 'api_key', auth_state: 'ok' }, true],
    ['API key invalid still counts as configured', { auth_mode: 'api_key', auth_state: 'api_key_invalid' }, true],
    ['API key missing', { auth_mode: 'api_key', auth_state: 'api_key_missing' }, false],
    ['OpenRouter key missing', { auth_mode: 'openrouter', auth_state: 'api_key_missing' }, false],
    ['connected ChatGPT on the desktop', { ...signedOut, engines: { codex: { available: true, connected: true } } }, true],
    ['available but not connected Gemini', { ...signedOut, engines: { gemini: { available: true, connected: false } } }, false],
    [
      'connected ChatGPT does not count when hosted',
      { ...signedOut, deployment: 'hosted', engines: { codex: { available: true, connected: true } } },
      false,
    ],
  ])('%s', (_name, diagnostics, ready) => {
    expect(isProviderReady(diagnostics)).toBe(ready);
  });
});

describe('start-up gate', () => {
  it('loads the chat store, checks once and opens the chat when the service is up', async () => {
    const { deps, gate, last } = harness();
    gate.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(deps.loadChatStore).toHaveBeenCalledOnce();
    expect(deps.updateDeployment).toHaveBeenCalledWith(signedIn);
    expect(last()).toEqual({ state: 'chat', health: null });
  });

  it.each<['desktop' | 'web', Diagnostics, number, string]>([
    ['desktop', signedOut, 1, 'chat'],
    ['web', signedOut, 1, 'onboarding'],
    ['web', signedIn, 1, 'chat'],
    ['desktop', signedIn, 0, 'onboarding'],
    ['web', signedIn, 0, 'onboarding'],
  ])('%s build, provider %o, %i agents → %s', async (buildTarget, diagnostics, agentCount, expected) => {
    const { gate, last, deps } = harness({
      buildTarget,
      getDiagnostics: vi.fn(async () => diagnostics),
      listAgents: vi.fn(async () => Array.from({ length: agentCount }, (_, i) => ({ slug: `a${i}` }))),
    });
    const openingChat = vi.fn();
    deps.openingChat = openingChat;
    gate.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(last().state).toBe(expected);
    // Only a chat opened by the check starts from the agents it listed.
    expect(openingChat).toHaveBeenCalledTimes(expected === 'chat' ? 1 : 0);
    // The hosted build never asks the shell.
    expect(deps.backendHealth).toHaveBeenCalledTimes(buildTarget === 'desktop' ? 1 : 0);
  });

  it('shows the failure at once when the shell reports failed', async () => {
    const failed = { status: 'failed', error: 'tolved exited: exit code: 1', log_tail: ['Traceback', 'boom'] };
    const { gate, last, deps } = harness({ backendHealth: vi.fn(async () => failed) });
    gate.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(last()).toEqual({ state: 'backend-failed', health: failed });
    expect(deps.getDiagnostics).not.toHaveBeenCalled();
  });

  it('sends nothing to the service until the shell reports it ready, looking again every tenth of a second at first', async () => {
    let calls = 0;
    const { gate, last, deps } = harness({
      backendHealth: vi.fn(async () => ({ status: ++calls <= 3 ? 'starting' : 'running', log_tail: [] })),
      serviceFound: vi.fn(),
    });
    gate.start();
    await vi.advanceTimersByTimeAsync(250);
    expect(deps.backendHealth).toHaveBeenCalledTimes(3);
    expect(deps.serviceFound).not.toHaveBeenCalled();
    expect(deps.getDiagnostics).not.toHaveBeenCalled();
    expect(deps.listAgents).not.toHaveBeenCalled();
    expect(last().state).toBe('loading');
    await vi.advanceTimersByTimeAsync(50);
    expect(deps.serviceFound).toHaveBeenCalledOnce();
    expect(deps.getDiagnostics).toHaveBeenCalledOnce();
    expect(last()).toEqual({ state: 'chat', health: null });
  });

  it('waits while starting, looking once a second after the first seconds, and gives up at the 40th second', async () => {
    const starting = { status: 'starting', error: null, log_tail: ['still booting'] };
    const { gate, last, deps } = harness({ backendHealth: vi.fn(async () => starting) });
    gate.start();
    await vi.advanceTimersByTimeAsync(GATE_QUICK_ATTEMPTS * 1000);
    const quick = vi.mocked(deps.backendHealth).mock.calls.length;
    expect(quick).toBe(GATE_QUICK_ATTEMPTS * 10 + 1);
    await vi.advanceTimersByTimeAsync((GATE_MAX_ATTEMPTS - GATE_QUICK_ATTEMPTS - 2) * 1000);
    expect(last().state).toBe('loading');
    expect(deps.backendHealth).toHaveBeenCalledTimes(quick + GATE_MAX_ATTEMPTS - GATE_QUICK_ATTEMPTS - 2);
    await vi.advanceTimersByTimeAsync(1000);
    expect(last()).toEqual({ state: 'backend-failed', health: starting });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(deps.backendHealth).toHaveBeenCalledTimes(quick + GATE_MAX_ATTEMPTS - GATE_QUICK_ATTEMPTS - 1);
    expect(deps.getDiagnostics).not.toHaveBeenCalled();
  });

  it('proceeds when the service comes up after the first seconds', async () => {
    let calls = 0;
    const { gate, last } = harness({
      backendHealth: vi.fn(async () => ({ status: ++calls < 60 ? 'starting' : 'running', log_tail: [] })),
    });
    gate.start();
    // Fifty-one looks in the first five seconds, then one a second: the 60th comes at the 14th.
    await vi.advanceTimersByTimeAsync(13_500);
    expect(last().state).toBe('loading');
    await vi.advanceTimersByTimeAsync(500);
    expect(last().state).toBe('chat');
  });

  it.each<['desktop' | 'web', string]>([
    ['desktop', 'backend-failed'],
    ['web', 'workspace-unreachable'],
  ])('%s build: 40 failed service calls end in %s', async (buildTarget, expected) => {
    const { gate, last, deps } = harness({
      buildTarget,
      // A plain browser: no shell, so no health result.
      backendHealth: vi.fn(async () => null),
      getDiagnostics: vi.fn(async () => {
        throw new TypeError('Failed to fetch');
      }),
    });
    gate.start();
    await vi.advanceTimersByTimeAsync((GATE_MAX_ATTEMPTS - 1) * 1000);
    expect(deps.getDiagnostics).toHaveBeenCalledTimes(GATE_MAX_ATTEMPTS);
    expect(last()).toEqual({ state: expected, health: null });
  });

  it('Retry restarts the service even when that fails, then runs forty fresh checks', async () => {
    const failed = { status: 'failed', error: 'port in use', log_tail: [] };
    const health = vi.fn(async (): Promise<HealthRecord> => failed);
    const { gate, last, deps, seen } = harness({
      backendHealth: health,
      restartBackend: vi.fn(async () => {
        throw new Error('no shell');
      }),
    });
    gate.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(last().state).toBe('backend-failed');

    health.mockImplementation(async () => ({ status: 'running', log_tail: [] }));
    await gate.retryAfterRestart();
    expect(deps.restartBackend).toHaveBeenCalledOnce();
    expect(seen.at(-1)).toEqual({ state: 'loading', health: null });
    await vi.advanceTimersByTimeAsync(0);
    expect(last().state).toBe('chat');
    expect(deps.loadChatStore).toHaveBeenCalledTimes(2);
  });

  it('cancelling drops the pending check and any late answer', async () => {
    let answer: (value: Diagnostics) => void = () => {};
    const { gate, seen, deps } = harness({
      getDiagnostics: vi.fn(() => new Promise<Diagnostics>((resolve) => (answer = resolve))),
    });
    gate.start();
    await vi.advanceTimersByTimeAsync(0);
    gate.cancel();
    answer(signedIn);
    await vi.advanceTimersByTimeAsync(5000);
    expect(seen).toEqual([]);
    expect(deps.updateDeployment).not.toHaveBeenCalled();
  });
});
