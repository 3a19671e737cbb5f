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
});
