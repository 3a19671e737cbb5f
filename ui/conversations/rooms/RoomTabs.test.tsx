import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { RoomRecord } from '../../foundation/api/types';
import { resetChatStore, useChatStore } from '../store/useChatStore';
import { RoomTabs } from './RoomTabs';

const room = (id: string, extra: Partial<RoomRecord> = {}): RoomRecord => ({
  id,
  kind: 'agent',
  status: 'open',
  goal: `Goal of ${id}`,
  participants: ['agent:ada', 'agent:bob'],
  ...extra,
});

beforeEach(() => {
  resetChatStore();
  useChatStore.getState().syncRooms([]);
  useChatStore.getState().syncRooms([
    room('quiet'),
    room('busy', { speaker: 'agent:bob', turn_started_at: '2025-01-01T10:00:00Z' }),
    room('done', { status: 'closed', outcome: 'answered' }),
  ]);
});

describe('room tabs', () => {
  it('draws a tab per room with its state, and selects one with the arrow keys', async () => {
    render(<RoomTabs onTerminate={vi.fn()} onDismiss={vi.fn()} />);
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => t.textContent)).toEqual(['Goal of quiet', 'Goal of busy', 'Goal of doneanswered']);
    expect(screen.getByRole('img', { name: 'a turn is in flight' })).toBeInTheDocument();
    // The closed room arrived after the first read: it is new to the user.
    expect(screen.getByRole('img', { name: 'This room ended' })).toBeInTheDocument();
    tabs[0]!.focus();
    await userEvent.keyboard('{ArrowLeft}');
    expect(useChatStore.getState().activeRoomId).toBe('done');
    expect(screen.getByRole('tab', { name: /Goal of done/ })).toHaveFocus();
  });

  it('dismisses an ended room without the service, ends a quiet one at once, asks before ending a speaking one', async () => {
    const onTerminate = vi.fn(async () => undefined);
    const onDismiss = vi.fn();
    render(<RoomTabs onTerminate={onTerminate} onDismiss={onDismiss} />);
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss room done' }));
    expect(onDismiss).toHaveBeenCalledWith('done');
    await userEvent.click(screen.getByRole('button', { name: 'End room quiet' }));
    expect(onTerminate).toHaveBeenCalledWith('quiet');

    await userEvent.click(screen.getByRole('button', { name: 'End room busy' }));
    expect(screen.getByRole('dialog', { name: 'End this room?' })).toHaveTextContent('Goal of busy — a turn is still in flight.');
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onTerminate).toHaveBeenCalledTimes(1);
    await userEvent.click(screen.getByRole('button', { name: 'End room busy' }));
    await userEvent.click(screen.getByRole('button', { name: 'End room' }));
    expect(onTerminate).toHaveBeenLastCalledWith('busy');
  });

  it('says so beside the tabs when ending fails, until the next close', async () => {
    const onTerminate = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValue(undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(<RoomTabs onTerminate={onTerminate} onDismiss={vi.fn()} />);
    await userEvent.click(screen.getByRole('button', { name: 'End room quiet' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Could not end that room — try again.');
    expect(console.error).toHaveBeenCalledWith('[RoomTabs] terminate failed:', expect.any(Error));
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss room done' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
