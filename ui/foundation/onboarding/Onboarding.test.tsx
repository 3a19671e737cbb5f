import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FORGE_MUTE_KEY } from '../../beings/forgeSound';
import type { CreateAgentResult } from '../../agents/creation';
import { pendingGreetings } from '../connection/helpers';
import { Onboarding } from './Onboarding';

const service = vi.hoisted(() => ({
  getDiagnostics: vi.fn(),
  listAgents: vi.fn(),
  getClaudeInstallInfo: vi.fn(),
  claudeInstall: vi.fn(),
  claudeLogin: vi.fn(),
}));
vi.mock('../api', () => ({ api: service }));

const SIGNED_IN = { loggedIn: true, emailAddress: 'ada@example.org', authType: 'claude.ai' };
const installed = (available: boolean, account = SIGNED_IN) => ({
  auth_state: available && account.loggedIn ? 'ok' : 'signed_out',
  claude_auth: available ? account : { loggedIn: false },
  tools: [{ name: 'claude', available }],
});

async function toProviderStep(props: Partial<Parameters<typeof Onboarding>[0]> = {}) {
  const onComplete = vi.fn();
  render(<Onboarding onComplete={onComplete} primeForgeSound={() => {}} {...props} />);
  fireEvent.click(screen.getByRole('button', { name: 'Get Started' }));
  await waitFor(() => expect(screen.queryByText(/Checking auth status/)).toBeNull());
  return onComplete;
}

beforeEach(() => {
  for (const fn of Object.values(service)) fn.mockReset();
  service.listAgents.mockResolvedValue([]);
  service.getClaudeInstallInfo.mockResolvedValue({ command: 'npm install -g claude', docsUrl: 'https://example.org/docs' });
  localStorage.setItem(FORGE_MUTE_KEY, '1');
  pendingGreetings.clear();
});

describe('Onboarding, connecting a provider', () => {
  it('ends with an agent another window made while the provider step was shown', async () => {
    service.getDiagnostics.mockResolvedValue(installed(true));
    const onComplete = await toProviderStep();
    service.listAgents.mockResolvedValue([{ slug: 'made-elsewhere', status: 'running' }]);
    fireEvent.click(await screen.findByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(onComplete).toHaveBeenCalledWith('made-elsewhere'));
    expect(screen.queryByText('Create your first agent')).toBeNull();
  });

  it('asks for the install command once, and offers it only after an install that left Claude Code missing', async () => {
    service.getDiagnostics.mockResolvedValue(installed(false));
    service.claudeInstall.mockResolvedValue({ ok: false, installed: false, error: 'permission denied' });
    await toProviderStep();
    expect(screen.getByRole('heading', { name: 'Connect your model' })).toBeInTheDocument();
    expect(screen.queryByText(/Automatic install didn't complete/)).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Install Claude Code' }));
    expect(await screen.findByText(/Automatic install didn't complete/)).toBeInTheDocument();
    expect(screen.getByText('npm install -g claude')).toBeInTheDocument();
    expect(screen.getByLabelText('Install output')).toHaveTextContent('permission denied');
    expect(service.getDiagnostics).toHaveBeenCalledTimes(2);

    fireEvent.click(screen.getByRole('button', { name: 'Re-check' }));
    await waitFor(() => expect(service.getDiagnostics).toHaveBeenCalledTimes(3));
    expect(service.getClaudeInstallInfo).toHaveBeenCalledTimes(1);
  });

  it('shows a failed sign-in’s text, checks again, and lets the user try again', async () => {
    service.getDiagnostics.mockResolvedValue(installed(true, { loggedIn: false, emailAddress: null, authType: null } as never));
    service.claudeLogin.mockResolvedValueOnce({ ok: false });
    await toProviderStep();
    fireEvent.click(screen.getByRole('button', { name: 'Sign in with Claude' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Login failed. Complete the browser flow and try again.');
    expect(service.getDiagnostics).toHaveBeenCalledTimes(2);

    service.claudeLogin.mockResolvedValueOnce({ ok: true, auth: SIGNED_IN });
    fireEvent.click(screen.getByRole('button', { name: 'Sign in with Claude' }));
    expect(await screen.findByText('ada@example.org')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Continue' })).toBeInTheDocument();
  });

  it('shows the retry box when the check fails, and Retry checks again', async () => {
    service.getDiagnostics.mockRejectedValueOnce(new TypeError('Failed to fetch')).mockResolvedValue(installed(true));
    await toProviderStep();
    expect(screen.getByRole('alert')).toHaveTextContent('Could not reach the Quillmoor daemon. Make sure tolved is running.');
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('Signed in')).toBeInTheDocument();
  });

  it('notes a metered key account', async () => {
    service.getDiagnostics.mockResolvedValue(installed(true, { ...SIGNED_IN, authType: 'Console API key' }));
    await toProviderStep();
    expect(screen.getByText(/API key detected/)).toBeInTheDocument();
  });
});

describe('Onboarding, the first agent', () => {
  async function createWith(result: CreateAgentResult) {
    service.getDiagnostics.mockResolvedValue(installed(true));
    const createAgent = vi.fn(() => Promise.resolve(result));
    const onComplete = await toProviderStep({ createAgent });
    fireEvent.click(await screen.findByRole('button', { name: 'Continue' }));
    fireEvent.change(await screen.findByLabelText('Name'), { target: { value: 'Ada Lark' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create Agent' }));
    await act(async () => {});
    fireEvent.click(document.querySelector('.forge-stage')!);
    await screen.findByRole('heading', { name: 'Ada Lark is ready' });
    return { createAgent, onComplete };
  }

  it('greets the user first when the agent started, and Open Chat ends with it', async () => {
    const { createAgent, onComplete } = await createWith({ slug: 'ada-lark', directory: '/a', started: true });
    expect(createAgent).toHaveBeenCalledWith(expect.objectContaining({ name: 'Ada Lark', emoji: '🤖' }));
    expect(createAgent.mock.calls[0]).not.toHaveProperty('0.engine');
    expect(pendingGreetings.has('ada-lark')).toBe(true);
    expect(screen.queryByText(/couldn’t start/)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Open Chat' }));
    expect(onComplete).toHaveBeenCalledWith('ada-lark');
  });

  it('notes an agent that did not start and does not wait for its greeting', async () => {
    await createWith({ slug: 'ada-lark', directory: '/a', started: false, startError: 'no runtime' });
    expect(screen.getByText('Agent created but couldn’t start — use Start in the sidebar to retry.')).toBeInTheDocument();
    expect(pendingGreetings.has('ada-lark')).toBe(false);
  });
});
