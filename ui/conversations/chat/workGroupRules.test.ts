import { describe, expect, it } from 'vitest';
import type { ToolCall } from '../timeline/types';
import { elapsedOf, formatElapsed, groupStatus, lineCounts } from './workGroupRules';

const call = (status: string, extra: Partial<ToolCall> = {}): ToolCall => ({ name: 'Bash', status: status as ToolCall['status'], ...extra });

describe('work group', () => {
  it.each([
    [['done', 'running', 'error'], 'running'],
    [['done', 'error', 'cancelled'], 'error'],
    [['done', 'cancelled'], 'cancelled'],
    [['done', 'done'], 'done'],
  ])('calls %j make the group %s', (statuses, status) => {
    expect(groupStatus(statuses.map((s) => call(s)))).toBe(status);
  });

  it.each([
    [0, '0ms'],
    [999, '999ms'],
    [1000, '1.0s'],
    [12345, '12.3s'],
  ])('formatElapsed(%i) is %s', (ms, text) => {
    expect(formatElapsed(ms)).toBe(text);
  });

  it('spans from the first start to the last end, only when every call has both', () => {
    expect(elapsedOf([call('done', { startedAt: 100, endedAt: 400 }), call('done', { startedAt: 50, endedAt: 300 })])).toBe(350);
    expect(elapsedOf([call('done', { startedAt: 100, endedAt: 400 }), call('done', { startedAt: 50 })])).toBeNull();
  });

  it('counts added and removed lines, leaving out nothing removed', () => {
    expect(lineCounts(call('done', { brief: { kind: 'edit', added: 12, removed: 3 } }))).toBe('+12 −3');
    expect(lineCounts(call('done', { brief: { kind: 'write', added: 40 } }))).toBe('+40');
    expect(lineCounts(call('done', { brief: { kind: 'command' } }))).toBeNull();
  });
});
