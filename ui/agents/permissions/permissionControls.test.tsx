import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../foundation/api';
import type { PermissionDecisionsAnswer } from '../../foundation/api/types';
import { ApiError } from '../../foundation/client/errors';
import { resetChatStore, useChatStore } from '../../conversations/store/useChatStore';
import { useDeploymentStore } from '../../foundation/frame/deploymentStore';
import { ApprovalHistory } from '../settings/tabs/permissions/ApprovalHistory';
import { PostureSection } from '../settings/tabs/permissions/PostureSection';
import { HeaderPostureControl } from './HeaderPostureControl';
import { usePermissionMode } from './usePermissionMode';

beforeEach(() => {
  resetChatStore();
  useDeploymentStore.setState({ deployment: 'desktop' });
});

function TabPosture({ slug }: { slug: string }) {
  const permission = usePermissionMode(slug, { refresh: true });
  return <PostureSection slug={slug} permission={permission} />;
}

describe('the permission posture', () => {
  it('shows a reported dontAsk as Full Permissions in amber, ticked in both lists', async () => {
    vi.spyOn(api, 'getPermissionMode').mockResolvedValue({ permission_mode: 'dontAsk' });
    render(
      <>
        <HeaderPostureControl slug="ada" name="Ada" />
        <TabPosture slug="ada" />
      </>,
    );
    const button = await screen.findByRole('button', { name: 'Permission mode: Full Permissions' });
    expect(button.closest('.header-posture')).toHaveClass('is-full');
    expect(screen.getByRole('radio', { name: /Full Permissions/ })).toBeChecked();
    expect(screen.getByText('Full Permissions is on')).toBeInTheDocument();
    fireEvent.click(button);
    expect(screen.getByRole('menuitemradio', { name: /Full Permissions/ })).toHaveAttribute('aria-checked', 'true');
  });

  it('saves Full Permissions only after the confirmation, and Cancel leaves the mode alone', async () => {
    vi.spyOn(api, 'getPermissionMode').mockResolvedValue({ permission_mode: 'default' });
    const set = vi.spyOn(api, 'setPermissionMode').mockResolvedValue({ permission_mode: 'bypassPermissions', reloaded: { changes: ['permission_mode updated'] } });
    render(<HeaderPostureControl slug="ada" name="Ada" />);
    fireEvent.click(await screen.findByRole('button', { name: 'Permission mode: Ask First' }));
    expect(screen.getByRole('menu', { name: 'What Ada may do without asking' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('menuitemradio', { name: /Full Permissions/ }));
    expect(screen.getByRole('dialog', { name: 'Give Ada full permissions?' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(set).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('menuitemradio', { name: /Full Permissions/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Give full permissions' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(set).toHaveBeenCalledWith('ada', 'bypassPermissions');
    expect(useChatStore.getState().agentPermissionMode.ada).toBe('bypassPermissions');
  });

  it('returns the header and the tab to the previous mode when the service refuses', async () => {
    vi.spyOn(api, 'getPermissionMode').mockResolvedValue({ permission_mode: 'default' });
    vi.spyOn(api, 'setPermissionMode').mockRejectedValue(new ApiError(503, JSON.stringify({ detail: 'The agent is restarting.' })));
    render(
      <>
        <HeaderPostureControl slug="ada" name="Ada" />
        <TabPosture slug="ada" />
      </>,
    );
    fireEvent.click(await screen.findByRole('radio', { name: /Plan/ }));
    expect(await screen.findByText('The agent is restarting.')).toBeInTheDocument();
    expect(screen.getByRole('radio', { name: /Ask first/ })).toBeChecked();
    expect(screen.getByRole('button', { name: 'Permission mode: Ask First' })).toBeInTheDocument();
  });
});

describe('the approval history', () => {
  it('drops a late Load more answer once the filter has changed', async () => {
    let answerMore: (answer: PermissionDecisionsAnswer) => void = () => undefined;
    const fetch = vi.spyOn(api, 'permissionDecisions').mockImplementation(async (_slug, { cursor, show } = {}) => {
      if (cursor) return new Promise((resolve) => (answerMore = resolve));
      if (show === 'denied') return { decisions: [{ id: 'd1', tool: 'Bash', summary: 'rm -rf /', decision: 'deny', basis: 'person' }], next: null };
      return { decisions: [{ id: 'a1', tool: 'Bash', summary: 'ls', decision: 'allow', basis: 'person' }], next: 'a1' };
    });
    render(<ApprovalHistory slug="ada" />);
    fireEvent.click(await screen.findByRole('button', { name: 'Load more' }));
    fireEvent.change(screen.getByLabelText('Show'), { target: { value: 'denied' } });
    await screen.findByText('rm -rf /');
    await act(async () => answerMore({ decisions: [{ id: 'late', tool: 'Bash', summary: 'late entry', decision: 'allow', basis: 'person' }], next: null }));
    expect(screen.queryByText('late entry')).not.toBeInTheDocument();
    expect(screen.queryByText('ls')).not.toBeInTheDocument();
    expect(fetch).toHaveBeenLastCalledWith('ada', { limit: 50, cursor: undefined, show: 'denied' });
  });
});
