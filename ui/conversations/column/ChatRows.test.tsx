import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../foundation/api';
import type { ChatRow } from '../../foundation/api/types';
import { ApiError } from '../../foundation/client/errors';
import { activeChatKeyFor, resetChatStore, useChatStore } from '../store/useChatStore';
import { ChatRows } from './ChatRows';

const main: ChatRow = { id: 'main', live: true, home: true, title: 'Main chat', session_slug: 'main' };
const desk = (n: number, extra: Partial<ChatRow> = {}): ChatRow => ({
  id: `chat-${n}`,
  live: true,
  title: `Chat ${n}`,
  session_slug: `desk-${String(n).padStart(12, '0')}`,
  ...extra,
});

function renderRows(rows: ChatRow[], onChanged = vi.fn()) {
  render(<ChatRows agentId="ada" agent={undefined} rows={rows} error={null} quiet={false} onChanged={onChanged} onChosen={vi.fn()} onDeleteChat={vi.fn()} />);
  return onChanged;
}

const titles = () => within(screen.getByRole('region', { name: 'Desktop chats' })).getAllByRole('listitem').map((li) => li.querySelector('.column-row-title')?.textContent);

beforeEach(() => resetChatStore());
afterEach(() => vi.restoreAllMocks());

describe('desktop chat rows', () => {
  it('with 12 listed chats, 10 show and the toggle offers the other 2', async () => {
    renderRows([main, ...Array.from({ length: 12 }, (_, i) => desk(i + 1))]);
    expect(titles()).toHaveLength(11);
    await userEvent.click(screen.getByRole('button', { name: 'Show 2 more' }));
    expect(titles()).toHaveLength(13);
    await userEvent.click(screen.getByRole('button', { name: 'Show less' }));
    expect(titles()).toHaveLength(11);
  });

  it('opening a row makes it the active chat; archiving the open one moves to a fresh chat', async () => {
    const archive = vi.spyOn(api, 'archiveChat').mockResolvedValue();
    const onChanged = renderRows([main, desk(1)]);
    await userEvent.click(screen.getByRole('button', { name: 'Chat 1' }));
    expect(activeChatKeyFor(useChatStore.getState(), 'ada')).toBe('ada::desk-000000000001');
    expect(screen.getByRole('button', { name: 'Chat 1' })).toHaveAttribute('aria-current', 'true');

    await userEvent.click(screen.getByRole('button', { name: 'More for Chat 1' }));
    await userEvent.click(screen.getByRole('menuitem', { name: 'Archive' }));
    expect(archive).toHaveBeenCalledWith('ada', 'chat-1', true);
    expect(onChanged).toHaveBeenCalled();
    expect(activeChatKeyFor(useChatStore.getState(), 'ada')).toMatch(/^ada::desk-[0-9a-f]{12}$/);
    expect(activeChatKeyFor(useChatStore.getState(), 'ada')).not.toBe('ada::desk-000000000001');
  });

  it('shows the service’s refusal under the row and changes nothing', async () => {
    vi.spyOn(api, 'archiveChat').mockRejectedValue(new ApiError(409, '{"detail":"start the agent to archive or restore its chats."}'));
    const onChanged = renderRows([main, desk(1)]);
    await userEvent.click(screen.getByRole('button', { name: 'More for Chat 1' }));
    await userEvent.click(screen.getByRole('menuitem', { name: 'Archive' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('start the agent to archive or restore its chats.');
    expect(onChanged).not.toHaveBeenCalled();
  });

  it('a chat that can no longer be written to opens read-only', async () => {
    renderRows([main, desk(2, { live: false, conversation_id: 'conv-2' })]);
    await userEvent.click(screen.getByRole('button', { name: /^Chat 2/ }));
    expect(useChatStore.getState().activeArchivedChat).toEqual({ agentId: 'ada', instanceId: 'chat-2', conversationId: 'conv-2', title: 'Chat 2' });
  });
});
