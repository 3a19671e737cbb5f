import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { UpdateStatus } from '../../foundation/api/types';
import { DISMISSED_KEY, OUTCOME_SEEN_KEY, type StorageSource } from '../../foundation/update';
import { createUpdateFlow } from '../../foundation/update/flow';
import { UpdateBanner } from './UpdateBanner';

const offer: UpdateStatus = { state: 'available', installed: '0.4.32', latest: '0.5.0', installable: false, installable_reason: 'not_replaceable' };

function memoryStorage(): StorageSource & { items: Map<string, string> } {
  const items = new Map<string, string>();
  const source = () => ({ getItem: (key: string) => items.get(key) ?? null, setItem: (key: string, value: string) => void items.set(key, value) });
  return Object.assign(source, { items });
}

const idleFlow = () =>
  createUpdateFlow({
    service: {} as never,
    installWithShell: async () => undefined,
    now: () => 0,
    sleep: async () => undefined,
  });

/** Renders the banner and waits until it has read the status. */
async function show(status: UpdateStatus | null, storage: StorageSource) {
  const service = { getQuillmoorUpdate: vi.fn(async () => status) };
  const view = render(<UpdateBanner service={service} storage={storage} flow={idleFlow()} />);
  await act(async () => undefined);
  expect(service.getQuillmoorUpdate).toHaveBeenCalledTimes(1);
  return view;
}

describe('the update banner', () => {
  it('a dismissed 0.5.0 stays hidden on the next page and shows again for 0.5.1', async () => {
    const storage = memoryStorage();
    const first = await show(offer, storage);
    expect(screen.getByText('Quillmoor 0.5.0 is ready.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByText('Quillmoor 0.5.0 is ready.')).toBeNull();
    expect(storage.items.get(DISMISSED_KEY)).toBe('0.5.0');
    first.unmount();

    const again = await show(offer, storage);
    expect(again.container.textContent).toBe('');
    again.unmount();

    await show({ ...offer, latest: '0.5.1' }, storage);
    expect(screen.getByText('Quillmoor 0.5.1 is ready.')).toBeTruthy();
    // Three pages drawn in turn: a loaded machine needs more than the usual time.
  }, 15_000);

  it('an outcome notice, once dismissed, is remembered by version and finish time', async () => {
    const storage = memoryStorage();
    const rolledBack: UpdateStatus = {
      ...offer,
      state: 'up_to_date',
      latest: '0.5.0',
      last_result: { version: '0.5.0', from_version: '0.4.32', state: 'rolled_back', reason: 'agents_missing', finished_at: '2026-12-01T09:00:00Z' },
    };
    await show(rolledBack, storage);
    screen.getByText('The update to 0.5.0 didn’t work, so Quillmoor went back to 0.4.32. Some agents didn’t start on the new version.');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(storage.items.get(OUTCOME_SEEN_KEY)).toBe('0.5.0|2026-12-01T09:00:00Z');
    expect(screen.queryByText(/didn’t work/)).toBeNull();
  });

  it('storage that throws neither breaks the banner nor keeps it away', async () => {
    const broken: StorageSource = () => {
      throw new Error('SecurityError');
    };
    await show(offer, broken);
    expect(screen.getByText('Quillmoor 0.5.0 is ready.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByText('Quillmoor 0.5.0 is ready.')).toBeNull();
  });

  it('a low-disk failure shows no notice in the chat', async () => {
    const lowDisk: UpdateStatus = {
      ...offer,
      state: 'up_to_date',
      last_result: { version: '0.5.0', from_version: '0.4.32', state: 'failed', reason: 'low_disk', finished_at: '2026-12-01T09:00:00Z' },
    };
    const { container } = await show(lowDisk, memoryStorage());
    expect(container.textContent).toBe('');
  });
});
