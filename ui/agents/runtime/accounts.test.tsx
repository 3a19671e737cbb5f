import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useDeploymentStore } from '../../foundation/frame/deploymentStore';
import { ChatGptAccountPanel, GeminiSubscriptionPanel, type CodexService, type GeminiService } from './AccountPanels';
import { acceptCodexAuthUrl, codexInstallLabel, createRequestGate, type CodexRecord } from './accountRules';
import { runtimeAvailable } from './RuntimeSelect';

const AUTH = 'https://auth.openai.com/oauth/authorize?client_id=abc&state=xyz';

describe('acceptCodexAuthUrl', () => {
  it.each([
    [AUTH, true],
    ['http://auth.openai.com/oauth/authorize', false],
    ['https://auth.openai.com.evil.test/oauth/authorize', false],
    ['https://auth.openai.com/oauth/other', false],
    ['https://user:pw@auth.openai.com/oauth/authorize', false],
    ['https://auth.openai.com:8443/oauth/authorize', false],
    [`${AUTH}#frag`, false],
    [`${AUTH}&pad=${'a'.repeat(8192)}`, false],
    ['not a url', false],
    [null, false],
  ])('%s → %s', (address, accepted) => {
    expect(acceptCodexAuthUrl(address)).toBe(accepted);
  });
});

describe('account rules', () => {
  it.each<[CodexRecord | null, string]>([
    [{ cli: { source: 'configured', state: 'incompatible' } }, 'Check Codex compatibility'],
    [{ cli: { source: 'environment' } }, 'Check Codex compatibility'],
    [{ cli: { source: 'bundled', state: 'compatible' } }, 'Check for Codex updates'],
    [{}, 'Check for Codex updates'],
    [{ cli: { state: 'missing' } }, 'Install Codex CLI'],
  ])('labels the install button for %j as %s', (record, label) => {
    expect(codexInstallLabel(record)).toBe(label);
  });

  it('applies only the latest request, and none after closing', () => {
    const gate = createRequestGate();
    const first = gate.next();
    const second = gate.next();
    expect([gate.isLatest(first), gate.isLatest(second)]).toEqual([false, true]);
    gate.invalidate();
    expect(gate.isLatest(second)).toBe(false);
  });

  it.each([
    ['claude', false, {}, true],
    ['codex', false, { codex: { available: true } }, true],
    ['codex', true, { codex: { available: true } }, false],
    ['gemini', false, { gemini: { available: 'yes' } }, false],
  ] as const)('offers %s (hosted %s, %j): %s', (id, hosted, engines, offered) => {
    expect(runtimeAvailable(id, hosted, engines as never)).toBe(offered);
  });
});

function codexService(records: CodexRecord[]): CodexService & { calls: string[] } {
  const calls: string[] = [];
  const next = (name: string) => async () => {
    calls.push(name);
    return records.length > 1 ? records.shift()! : records[0];
  };
  return {
    calls,
    getCodexAccount: vi.fn(next('get')),
    installCodex: vi.fn(next('install')),
    startCodexLogin: vi.fn(next('start')),
    cancelCodexLogin: vi.fn(next('cancel')),
    adoptCodexLogin: vi.fn(next('adopt')),
    logoutCodex: vi.fn(next('logout')),
  };
}

describe('ChatGptAccountPanel', () => {
  afterEach(() => vi.useRealTimers());

  it('opens an accepted sign-in address, refreshes while waiting and adopts the ready login', async () => {
    const service = codexService([
      { available: true, connected: false, state: 'waiting', attempt_id: 'a1', auth_url: AUTH },
      { available: true, connected: false, state: 'ready', attempt_id: 'a1' },
      { available: true, connected: true, state: 'idle', cli: { state: 'compatible' } },
    ]);
    const openUrl = vi.fn(async () => true);
    const onReady = vi.fn();
    render(<ChatGptAccountPanel service={service} openUrl={openUrl} onReady={onReady} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Open ChatGPT sign-in' }));
    expect(openUrl).toHaveBeenCalledWith(AUTH);
    const adopt = await screen.findByRole('button', { name: 'Use this ChatGPT account' }, { timeout: 3000 });
    fireEvent.click(adopt);
    await waitFor(() => expect(onReady).toHaveBeenCalled());
    expect(service.calls).toEqual(['get', 'get', 'adopt']);
    expect(screen.getByText('ChatGPT connected.')).toBeInTheDocument();
    expect(useDeploymentStore.getState().engines.codex).toEqual({ available: true, connected: true, auth_state: 'ok', reason: null });
  });

  it('refuses to open a sign-in address for another host', async () => {
    render(<ChatGptAccountPanel service={codexService([{ available: true, state: 'waiting', attempt_id: 'a', auth_url: 'https://phish.test/oauth/authorize' }])} />);
    expect(await screen.findByText('Invalid sign-in address. Cancel and start again.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Open ChatGPT sign-in' })).toBeNull();
  });

  it('shows the failure text when an action fails', async () => {
    const service = codexService([{ available: true, connected: false, cli: { state: 'compatible' } }]);
    vi.mocked(service.startCodexLogin).mockRejectedValueOnce(new Error('boom'));
    render(<ChatGptAccountPanel service={service} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Connect ChatGPT' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('ChatGPT connection failed. Check the runtime installation and try again.');
  });
});

describe('GeminiSubscriptionPanel', () => {
  it('asks before signing out, and hands on a valid context limit', async () => {
    const service: GeminiService = {
      getGeminiAccount: vi.fn(async () => ({ available: true, installed: true, connected: true, tier: 'Google AI Pro' })),
      startGeminiLogin: vi.fn(),
      cancelGeminiLogin: vi.fn(),
      logoutGemini: vi.fn(async () => ({ available: true, installed: true, connected: false })),
    };
    const onReady = vi.fn();
    render(<GeminiSubscriptionPanel service={service} onReady={onReady} />);
    expect(await screen.findByText('Google account connected.')).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('Gemini context limit (tokens)'), { target: { value: '1e6' } });
    expect(screen.getByRole('button', { name: 'Continue with Gemini' })).toBeDisabled();
    fireEvent.change(screen.getByLabelText('Gemini context limit (tokens)'), { target: { value: '200000' } });
    fireEvent.click(screen.getByRole('button', { name: 'Continue with Gemini' }));
    expect(onReady).toHaveBeenCalledWith(200000);

    fireEvent.click(screen.getByRole('button', { name: 'Sign out of Google' }));
    expect(service.logoutGemini).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(await screen.findByText('Google account is not connected.')).toBeInTheDocument();
  });
});
