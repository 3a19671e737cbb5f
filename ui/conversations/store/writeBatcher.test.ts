import { describe, expect, it, vi } from 'vitest';
import { createWriteBatcher, type BatcherTimers } from './writeBatcher';

function manualTimers() {
  const pending = new Map<number, () => void>();
  let next = 1;
  const timers: BatcherTimers = {
    set: (callback) => {
      pending.set(next, callback);
      return next++;
    },
    clear: (handle) => void pending.delete(handle as number),
  };
  const fire = () => {
    const callbacks = [...pending.values()];
    pending.clear();
    callbacks.forEach((cb) => cb());
  };
  return { timers, pending, fire };
}

describe('createWriteBatcher', () => {
  it('coalesces updates into one apply per timer with the latest value per message', () => {
    const { timers, pending, fire } = manualTimers();
    const apply = vi.fn();
    const batcher = createWriteBatcher(apply, 50, timers);
    batcher.update('chat', 'm1', 'a');
    batcher.update('chat', 'm1', 'ab');
    batcher.update('other', 'm2', 'x');
    expect(pending.size).toBe(1);
    expect(batcher.peek('m1')).toBe('ab');
    fire();
    expect(apply).toHaveBeenCalledTimes(1);
    expect([...apply.mock.calls[0][0]]).toEqual([
      ['m1', { chatKey: 'chat', value: 'ab' }],
      ['m2', { chatKey: 'other', value: 'x' }],
    ]);
    expect(batcher.peek('m1')).toBeUndefined();
  });

  it('flushes now and stops the timer; an empty flush applies nothing', () => {
    const { timers, pending } = manualTimers();
    const apply = vi.fn();
    const batcher = createWriteBatcher(apply, 50, timers);
    batcher.flush();
    expect(apply).not.toHaveBeenCalled();
    batcher.update('chat', 'm1', 'a');
    batcher.flush();
    expect(apply).toHaveBeenCalledTimes(1);
    expect(pending.size).toBe(0);
    batcher.update('chat', 'm1', 'b');
    expect(pending.size).toBe(1);
  });

  it('appends pieces to the pending value, reading the stored value only when nothing is pending', () => {
    const { timers, fire } = manualTimers();
    const apply = vi.fn();
    const batcher = createWriteBatcher(apply, 50, timers);
    let stored: string | undefined = 'Done.';
    const read = vi.fn(() => stored);

    batcher.append('chat', 'm1', 'Next', read);
    batcher.append('chat', 'm1', ' step', read);
    expect(batcher.peek('m1')).toBe('Done.\n\nNext step');
    batcher.append('chat', 'm1', '.', read);
    expect(read).toHaveBeenCalledTimes(1);
    batcher.update('chat', 'm2', '| a |');
    batcher.append('chat', 'm2', '| b |', read);
    fire();
    expect([...apply.mock.calls[0][0]]).toEqual([
      ['m1', { chatKey: 'chat', value: 'Done.\n\nNext step.' }],
      ['m2', { chatKey: 'chat', value: '| a |\n| b |' }],
    ]);

    // After a flush the stored value is read again: unchanged, the text goes on; replaced, the
    // replacement is what the piece joins.
    stored = 'Done.\n\nNext step.';
    batcher.append('chat', 'm1', 'More', read);
    batcher.flush();
    expect(apply.mock.calls[1][0].get('m1').value).toBe('Done.\n\nNext step.\n\nMore');
    stored = undefined;
    batcher.append('chat', 'm1', 'fresh', read);
    batcher.flush();
    expect(apply.mock.calls[2][0].get('m1').value).toBe('fresh');
  });
});
