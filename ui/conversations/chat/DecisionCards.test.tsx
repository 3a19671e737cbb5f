import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../foundation/api';
import type { PendingLimitFallback, PendingPermission } from '../store/types';
import { resetChatStore, useChatStore } from '../store/useChatStore';
import { LimitFallbackCard, PermissionCard } from './DecisionCards';

const request: PendingPermission = {
  event_type: 'PermissionRequest',
  turn_id: 't1',
  tool_use_id: 'tu-1',
  tool_name: 'Bash',
  input_summary: '',
  tool_input: { command: 'rm -rf build' },
  timestamp: new Date(0),
};

beforeEach(() => {
  resetChatStore();
  useChatStore.getState().addPermissionRequest('ada', request);
});
afterEach(() => vi.restoreAllMocks());

const renderCard = () =>
  render(<PermissionCard agentId="ada" chatKey="ada" request={request} agentConfig={undefined} />);

describe('permission card', () => {
  it('shows what the agent wants to do and why it matters', () => {
    renderCard();
    expect(screen.getByText('Changes files or runs code')).toBeInTheDocument();
    expect(screen.getByRole('heading')).toHaveTextContent('Agent wants to run Bash');
    expect(screen.getByText('rm -rf build')).toBeInTheDocument();
    expect(screen.getByText('Allowing lets the agent run this command once.')).toBeInTheDocument();
  });

  it('an answer goes to the service and removes the request', async () => {
    const decide = vi.spyOn(api, 'decidePermission').mockResolvedValue();
    renderCard();
    await userEvent.click(screen.getByRole('button', { name: 'Allow in this chat until restart' }));
    expect(decide).toHaveBeenCalledWith('ada', 'tu-1', 'allow', 'session');
    expect(useChatStore.getState().agentPendingPermissions.ada ?? {}).toEqual({});
  });

  it('a failed answer keeps the card with its error and the buttons enabled again', async () => {
    let fail!: (error: Error) => void;
    vi.spyOn(api, 'decidePermission').mockReturnValue(new Promise((_resolve, reject) => (fail = reject)));
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    renderCard();
    await userEvent.click(screen.getByRole('button', { name: 'Deny' }));
    for (const button of screen.getAllByRole('button', { name: /Allow|Deny/ })) expect(button).toBeDisabled();
    fail(new Error('socket closed'));
    expect(await screen.findByRole('alert')).toHaveTextContent('Could not reach the agent — try again.');
    for (const button of screen.getAllByRole('button', { name: /Allow|Deny/ })) expect(button).toBeEnabled();
    expect(useChatStore.getState().agentPendingPermissions.ada?.['tu-1']).toBeDefined();
    expect(logged).toHaveBeenCalledWith('[PermissionCard] decision failed:', expect.any(Error));
  });
});

it('the limit-fallback card answers through the same operation with the request id', async () => {
  const limit: PendingLimitFallback = {
    event_type: 'LimitFallbackRequest',
    request_id: 'lf-1',
    reset_hint: null,
    message: '',
    timestamp: new Date(0),
  };
  useChatStore.getState().addLimitFallbackRequest('ada', limit);
  const decide = vi.spyOn(api, 'decidePermission').mockResolvedValue();
  render(<LimitFallbackCard agentId="ada" chatKey="ada" request={limit} agentConfig={undefined} />);
  expect(screen.getByText('Usage limit reached. Continue on API key (metered spend) or Stop?')).toBeInTheDocument();
  await userEvent.click(screen.getByRole('button', { name: 'Continue on API key' }));
  expect(decide).toHaveBeenCalledWith('ada', 'lf-1', 'allow', 'once');
  expect(useChatStore.getState().agentPendingLimitFallbacks.ada ?? {}).toEqual({});
});
