import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AgentRecord } from '../../conversations/store/agentRecord';
import {
  agentsWithPendingLimitFallback,
  applyOverride,
  canHideAgent,
  createReorderPersister,
  dropTarget,
  firstVisibleAgent,
  isAgentVisibleInSidebar,
  moveAgent,
  orderAgents,
  rowState,
  setAgentHidden,
  type HideDeps,
  type RowInputs,
  type RowState,
} from './rules';
import { agentRecord } from '../../test/agents';

function agent(id: string, hidden = false): AgentRecord {
  return agentRecord(id, { name: id.toUpperCase(), hidden });
}
const notify = (pending: boolean, busy = false, completionSeq = 0) => ({ hasPendingPermission: pending, busy, completionSeq });
const ids = (list: { id: string }[]) => list.map((a) => a.id);

describe('orderAgents', () => {
  it.each([
    [['c', 'a'], ['c', 'a', 'b', 'd']],
    [['x', 'b', 'b', 'a'], ['b', 'a', 'c', 'd']],
    [[], ['a', 'b', 'c', 'd']],
  ])('orders by %j', (order, expected) => {
    expect(ids(orderAgents(['a', 'b', 'c', 'd'].map((id) => agent(id)), order))).toEqual(expected);
  });
});

describe('visibility', () => {
  it.each([
    [false, 'other', false, true],
    [true, 'other', false, false],
    [true, 'a', false, true],
    [true, 'other', true, true],
  ])('hidden %s, active %s, pending %s → visible %s', (hidden, active, pending, visible) => {
    expect(isAgentVisibleInSidebar(agent('a', hidden), active, { a: notify(pending) })).toBe(visible);
  });

  it('refuses to hide the last visible agent', () => {
    const roster = [agent('a'), agent('b', true), agent('c', true)];
    expect(canHideAgent('a', roster)).toBe(false);
    expect(canHideAgent('b', roster)).toBe(true);
  });

  it('finds the first visible agent other than the excluded one, counting a waiting hidden one', () => {
    const ordered = [agent('a'), agent('b', true), agent('c')];
    expect(firstVisibleAgent(ordered, 'a', {})?.id).toBe('c');
    expect(firstVisibleAgent(ordered, 'a', { b: notify(true) })?.id).toBe('b');
    expect(firstVisibleAgent([agent('a')], 'a', {})).toBeNull();
  });

  it('applies each override field separately and only when non-empty', () => {
    const base = agent('a');
    expect(applyOverride(base, { name: 'Ada', emoji: '' })).toMatchObject({ name: 'Ada', emoji: '🤖' });
    expect(applyOverride(base, { emoji: '⭐' })).toMatchObject({ name: 'A', emoji: '⭐' });
    expect(applyOverride(base, undefined)).toBe(base);
  });
});

describe('setAgentHidden', () => {
  function hideDeps(roster: AgentRecord[], active: string, update = vi.fn(async () => {})) {
    const state = { roster };
    const d: HideDeps = {
      agents: () => state.roster,
      order: () => ['c', 'b', 'a'],
      activeAgentId: () => active,
      notify: () => ({}),
      setHiddenInStore: (id, hidden) => {
        state.roster = state.roster.map((a) => (a.id === id ? { ...a, hidden } : a));
      },
      updateAgentConfig: update,
    };
    return { d, state, update };
  }

  it('hides the active agent and switches to the first visible agent in the user order', async () => {
    const { d, state, update } = hideDeps([agent('a'), agent('b', true), agent('c')], 'c');
    const onSwitch = vi.fn();
    await setAgentHidden('c', true, onSwitch, d);
    expect(onSwitch).toHaveBeenCalledWith('a');
    expect(update).toHaveBeenCalledWith('c', { hidden: true });
    expect(state.roster.find((a) => a.id === 'c')?.hidden).toBe(true);
  });

  it('puts the flag back when the service refuses, and passes the error on', async () => {
    const { d, state } = hideDeps([agent('a'), agent('b')], 'a', vi.fn(async () => Promise.reject(new Error('offline'))));
    await expect(setAgentHidden('b', true, vi.fn(), d)).rejects.toThrow('offline');
    expect(state.roster.find((a) => a.id === 'b')?.hidden).toBe(false);
  });

  it('does nothing for the last visible agent, a missing agent or an unchanged flag', async () => {
    const { d, update } = hideDeps([agent('a'), agent('b', true)], 'a');
    await setAgentHidden('a', true, vi.fn(), d);
    await setAgentHidden('zz', true, vi.fn(), d);
    await setAgentHidden('b', true, vi.fn(), d);
    expect(update).not.toHaveBeenCalled();
  });
});

describe('rowState', () => {
  const base: RowInputs = { agentId: 'a', activeAgentId: 'b', activeRoomIsGroupRoom: false, notify: undefined, seenCompletion: undefined, hasPendingLimitFallback: false };
  const cases: Array<[string, Partial<RowInputs>, Partial<RowState>]> = [
    ['no notify entry', { notify: undefined }, { lit: false, state: 'idle', newMessages: false, badge: null }],
    ['busy', { notify: notify(false, true) }, { state: 'working', badge: null }],
    ['permission beats busy', { notify: notify(true, true) }, { state: 'waiting', badge: 'permission' }],
    ['limit fallback', { notify: notify(false, true), hasPendingLimitFallback: true }, { state: 'waiting', badge: null }],
    ['unseen completion', { notify: notify(false, false, 4), seenCompletion: 3 }, { newMessages: true, badge: 'unread' }],
    ['never seen: counts as seen', { notify: notify(false, false, 4) }, { newMessages: false }],
    ['lit rows carry no badge', { activeAgentId: 'a', notify: notify(true) }, { lit: true, badge: null }],
    ['a group room unlights the agent', { activeAgentId: 'a', activeRoomIsGroupRoom: true }, { lit: false }],
  ];
  it.each(cases)('%s', (_case, input, expected) => {
    expect(rowState({ ...base, ...input })).toMatchObject(expected);
  });

  it('counts an agent waiting when any of its chats has a limit question', () => {
    expect(agentsWithPendingLimitFallback({ 'a::desk-0123456789ab': { q: {} }, b: {}, c: { q: {} } })).toEqual(new Set(['a', 'c']));
  });
});

describe('moving agents', () => {
  it.each([
    ['after the lower half of the last', 'a', 'd', 'lower', ['b', 'c', 'd', 'a']],
    ['before the upper half', 'd', 'b', 'upper', ['a', 'd', 'b', 'c']],
    ['to the end when the target is gone', 'a', 'zz', 'upper', ['b', 'c', 'd', 'a']],
    ['nowhere without a target', 'a', null, 'lower', ['a', 'b', 'c', 'd']],
  ] as const)('drops %s', (_case, source, target, half, expected) => {
    expect(moveAgent(['a', 'b', 'c', 'd'], source, target, half)).toEqual(expected);
  });

  it('keeps hidden agents in their places relative to each other', () => {
    // h1 and h2 are hidden and not on screen; moving c above a leaves them in order around b.
    expect(moveAgent(['a', 'h1', 'b', 'h2', 'c'], 'c', 'a', 'upper')).toEqual(['c', 'a', 'h1', 'b', 'h2']);
  });

  it('finds the row under the pointer, else the nearest row, never the source', () => {
    const rows = [
      { id: 'a', top: 0, bottom: 40 },
      { id: 'b', top: 50, bottom: 90 },
    ];
    expect(dropTarget(rows, 10, 'b')).toEqual({ id: 'a', half: 'upper' });
    expect(dropTarget(rows, 85, 'a')).toEqual({ id: 'b', half: 'lower' });
    expect(dropTarget(rows, 200, 'a')).toEqual({ id: 'b', half: 'lower' });
    expect(dropTarget(rows, 45, 'x')).toEqual({ id: 'a', half: 'lower' });
    expect(dropTarget(rows, 30, 'a')).toEqual({ id: 'b', half: 'upper' });
  });
});

describe('reorder persistence', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function persister(send = vi.fn(async (_order: string[]) => {})) {
    const warn = vi.fn();
    const p = createReorderPersister({ schedule: (cb, ms) => setTimeout(cb, ms), cancel: (h) => clearTimeout(h as number), send, warn });
    return { p, send, warn };
  }

  it('sends one request with the final order after three quick drops', () => {
    const { p, send } = persister();
    p.noteBaseline(['a', 'b', 'c']);
    p.push(['b', 'a', 'c']);
    vi.advanceTimersByTime(200);
    p.push(['b', 'c', 'a']);
    vi.advanceTimersByTime(200);
    p.push(['c', 'b', 'a']);
    vi.advanceTimersByTime(349);
    expect(send).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(send).toHaveBeenCalledExactlyOnceWith(['c', 'b', 'a']);
  });

  it('sends nothing for a move that restores the order last sent', () => {
    const { p, send } = persister();
    p.noteBaseline(['a', 'b']);
    p.push(['b', 'a']);
    p.push(['a', 'b']);
    vi.advanceTimersByTime(1000);
    expect(send).not.toHaveBeenCalled();
  });

  it('logs a failure without retrying, and flushes a waiting order when torn down', async () => {
    const { p, send, warn } = persister(vi.fn(async () => Promise.reject(new Error('down'))));
    p.noteBaseline(['a', 'b']);
    p.push(['b', 'a']);
    await vi.advanceTimersByTimeAsync(350);
    expect(warn).toHaveBeenCalledWith('[Sidebar] reorder persist failed:', expect.any(Error));
    p.push(['a', 'b']);
    p.dispose();
    await vi.advanceTimersByTimeAsync(0);
    expect(send).toHaveBeenCalledTimes(2);
    expect(send).toHaveBeenLastCalledWith(['a', 'b']);
    expect(warn).toHaveBeenCalledOnce();
    await vi.advanceTimersByTimeAsync(1000);
    expect(send).toHaveBeenCalledTimes(2);
  });
});
