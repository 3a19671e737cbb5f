import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useGatewayStore } from '../client';
import { ConnectionController } from '../connection/controller';
import { GatewayOverlay } from './GatewayOverlay';
import { StartupGate } from './StartupGate';
import type { GateDeps } from './startupGate';

// Stands in for the onboarding flow: finishing it hands back the new agent's slug.
vi.mock('./GateOnboarding', () => ({
  GateOnboarding: ({ onComplete }: { onComplete: (slug: string) => void }) => (
    <button type="button" onClick={() => onComplete('ada')}>
      Finish onboarding
    </button>
  ),
}));

function deps(overrides: Partial<GateDeps>): GateDeps {
  return {
    buildTarget: 'desktop',
    loadChatStore: () => {},
    backendHealth: async () => ({ status: 'running', log_tail: [] }),
    getDiagnostics: async () => ({ auth_mode: 'subscription', claude_auth: { loggedIn: true } }),
    listAgents: async () => [],
    updateDeployment: () => {},
    restartBackend: async () => null,
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    ...overrides,
  };
}

describe('StartupGate view', () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
  afterEach(() => vi.useRealTimers());

  it('hosted build: an unreachable workspace offers a Retry that starts over from loading', async () => {
    const getDiagnostics = vi.fn(async () => {
      throw new TypeError('Failed to fetch');
    });
    render(<StartupGate deps={deps({ buildTarget: 'web', getDiagnostics })} setActiveAgent={() => {}} />);
    expect(screen.getByText('Starting Quillmoor…')).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(40_000));
    expect(screen.getByRole('heading', { name: 'We can’t reach your workspace right now.' })).toHaveFocus();

    await userEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(screen.getByText('Starting Quillmoor…')).toBeInTheDocument();
    expect(getDiagnostics).toHaveBeenCalledTimes(41);
  });

  it('prepares the chat page behind the loading screen, held, and opens that same page', async () => {
    const start = vi.spyOn(ConnectionController.prototype, 'start');
    let ready = false;
    const backendHealth = async () => ({ status: ready ? 'running' : 'starting', log_tail: [] });
    const listAgents = async () => [{ slug: 'ada' }];
    render(<StartupGate deps={deps({ backendHealth, listAgents })} setActiveAgent={() => {}} />);
    const page = await vi.waitFor(
      () => {
        const found = document.querySelector('.chat-page');
        if (!found) throw new Error('the chat page is not prepared yet');
        return found;
      },
      { timeout: 10_000 },
    );
    const slot = page.closest('[data-gate-state]');
    expect(slot).toHaveAttribute('data-gate-state', 'preparing');
    expect(slot).toHaveAttribute('inert');
    expect(slot).toHaveAttribute('aria-hidden', 'true');
    expect(screen.getByText('Starting Quillmoor…')).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(start).not.toHaveBeenCalled();

    ready = true;
    // The next look comes within a second, however long the page's code took to load.
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(document.querySelector('.chat-page')).toBe(page);
    expect(slot).toHaveAttribute('data-gate-state', 'chat');
    expect(slot).not.toHaveAttribute('inert');
    expect(slot).not.toHaveAttribute('aria-hidden');
    expect(screen.queryByText('Starting Quillmoor…')).toBeNull();
    expect(start).toHaveBeenCalledOnce();
    start.mockRestore();
  });

  it('onboarding hands its agent to the chat store and the gate opens the chat', async () => {
    const setActiveAgent = vi.fn();
    render(<StartupGate deps={deps({})} setActiveAgent={setActiveAgent} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    await userEvent.click(screen.getByRole('button', { name: 'Finish onboarding' }));
    expect(setActiveAgent).toHaveBeenCalledWith('ada');
    expect(document.querySelector('[data-gate-state="chat"]')).not.toBeNull();
  });
});

describe('GatewayOverlay', () => {
  afterEach(() => useGatewayStore.setState({ state: { kind: 'ok' } }));

  it.each([
    ['provisioning', 'Your workspace is starting…'],
    ['restarting', 'Your workspace is restarting…'],
  ] as const)('covers the window while the workspace is %s', (phase, heading) => {
    useGatewayStore.setState({ state: { kind: 'starting', phase, etaS: null } });
    render(<GatewayOverlay />);
    expect(screen.getByRole('heading', { name: heading })).toBeInTheDocument();
    expect(screen.getByText('This page reloads by itself as soon as it is ready.')).toBeInTheDocument();
  });

  it('draws nothing while the gateway is fine', () => {
    const { container } = render(<GatewayOverlay />);
    expect(container).toBeEmptyDOMElement();
  });
});
