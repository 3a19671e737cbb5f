import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../foundation/api';
import { resetChatStore, useChatStore } from '../../conversations/store/useChatStore';
import { agentRecord } from '../../test/agents';
import SettingsFrame from './SettingsFrame';
import { TabErrorGuard } from './frame/TabErrorGuard';
import type { SettingsFrameProps } from './frame/types';

function props(patch: Partial<SettingsFrameProps> = {}): SettingsFrameProps {
  return {
    isOpen: true,
    onClose: vi.fn(),
    activeAgentId: 'ada',
    connected: true,
    authSignedOut: false,
    authMessage: null,
    signingIn: false,
    onClaudeLogin: vi.fn(async () => true),
    onDeleteAgent: vi.fn(async () => null),
    ...patch,
  };
}

beforeEach(() => {
  resetChatStore();
  useChatStore.setState({ fetchedAgents: [agentRecord('ada', { name: 'Ada' }), agentRecord('bruno', { name: 'Bruno' })], activeAgentId: 'ada' });
  vi.spyOn(api, 'getAgentConfigErrors').mockResolvedValue({ config_errors: [] });
  vi.spyOn(api, 'getCodexAccount').mockResolvedValue({ connected: false });
  vi.spyOn(api, 'getGeminiAccount').mockResolvedValue({ available: true, installed: true, connected: false });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('the settings frame', () => {
  it('opens on the intent’s tab and agent, clears the intent, and remembers a tab chosen by hand', async () => {
    useChatStore.getState().setSettingsIntent({ tab: 'connectors', scopeAgentId: 'bruno' });
    render(<SettingsFrame {...props()} />);
    const dialog = screen.getByRole('dialog', { name: 'Settings' });
    expect(within(dialog).getByRole('tab', { name: 'Connected apps' })).toHaveAttribute('aria-selected', 'true');
    expect(within(dialog).getByLabelText('Configuring')).toHaveValue('bruno');
    expect(within(dialog).getByRole('heading', { name: 'Connected apps' })).toBeInTheDocument();
    expect(within(dialog).getByText('Accounts Bruno can use for you, like Gmail, Calendar and Drive.')).toBeInTheDocument();
    expect(within(dialog).getByText('Connect outside accounts to this agent. Each connection belongs to this agent only.')).toBeInTheDocument();
    await waitFor(() => expect(useChatStore.getState().settingsIntent).toBeNull());

    fireEvent.click(within(dialog).getByRole('tab', { name: 'API keys' }));
    expect(useChatStore.getState().settingsLastTab).toBe('keys');
    expect(within(dialog).queryByLabelText('Configuring')).not.toBeInTheDocument();
  });

  it('opens on the remembered tab, moves between tabs with the arrows and closes on Escape', async () => {
    useChatStore.setState({ settingsLastTab: 'soul' });
    const onClose = vi.fn();
    render(<SettingsFrame {...props({ onClose })} />);
    const selected = screen.getByRole('tab', { name: 'Personality' });
    expect(selected).toHaveAttribute('aria-selected', 'true');
    expect(selected).toHaveFocus();
    expect(screen.getByRole('tabpanel')).toHaveAttribute('aria-labelledby', selected.id);
    await userEvent.keyboard('{ArrowDown}');
    expect(screen.getByRole('tab', { name: 'Model & memory' })).toHaveFocus();
    await userEvent.keyboard('{Escape}');
    expect(onClose).toHaveBeenCalled();
  });

  it('lists the sections in a drop-down on a narrow window', async () => {
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: false, media: query, addEventListener: () => {}, removeEventListener: () => {} }));
    useChatStore.setState({ settingsLastTab: 'permissions' });
    render(<SettingsFrame {...props()} />);
    const select = screen.getByLabelText('Settings section');
    expect(screen.queryByRole('tab')).not.toBeInTheDocument();
    expect(within(select).getAllByRole('group').map((group) => group.getAttribute('label'))).toEqual(['Quillmoor', 'Ada']);
    fireEvent.change(select, { target: { value: 'providers' } });
    expect(await screen.findByRole('heading', { name: 'ChatGPT account' })).toBeInTheDocument();
    expect(useChatStore.getState().settingsLastTab).toBe('providers');
  });

  it('shows the ignored settings of the configured agent, and asks again after a save', async () => {
    const errors = vi.spyOn(api, 'getAgentConfigErrors').mockResolvedValue({
      config_errors: [{ field: 'heartbeat.interval_minutes', reason: 'It must be a number', effect: 'The default is used instead.' }],
    });
    useChatStore.setState({ settingsLastTab: 'routines' });
    vi.spyOn(api, 'getAgentConfig').mockResolvedValue({});
    vi.spyOn(api, 'getAgentLearning').mockResolvedValue({ enabled: true, mode: 'auto', today: { reviews_cap: 6, reviews: 0 } });
    const put = vi.spyOn(api, 'putAgentConfig').mockResolvedValue({ reloaded: { changes: ['schedules.enabled updated'] } });
    render(<SettingsFrame {...props()} />);
    expect(await screen.findByText('1 setting in Ada’s tolve.yaml was ignored.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Show details' }));
    expect(screen.getByRole('list', { name: 'Ignored settings' })).toHaveTextContent('heartbeat.interval_minutes — It must be a number. The default is used instead.');

    const schedules = screen.getByRole('region', { name: 'Schedules the agent sets' });
    fireEvent.click(within(schedules).getByRole('switch', { name: 'Agent schedules' }));
    fireEvent.click(within(schedules).getByRole('button', { name: 'Save' }));
    expect(await within(schedules).findByText('Saved. The running agent was updated.')).toBeInTheDocument();
    expect(put).toHaveBeenCalledWith('ada', { schedules: { enabled: false } }, { description: 'Updated agent schedules settings' });
    await waitFor(() => expect(errors).toHaveBeenCalledTimes(2));
  });

  it('contains a tab body that fails while drawing, and draws it again on request', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = true;
    function Body() {
      if (fail) throw new Error('boom');
      return <p>Drawn</p>;
    }
    render(
      <TabErrorGuard>
        <Body />
      </TabErrorGuard>,
    );
    expect(screen.getByText('Something went wrong.')).toBeInTheDocument();
    expect(error).toHaveBeenCalledWith('Settings tab crashed:', expect.any(Error));
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(screen.getByText('Drawn')).toBeInTheDocument();
  });
});
