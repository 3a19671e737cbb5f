import { describe, expect, it, vi } from 'vitest';
import type { InstallUpdateOutcome, PrepareUpdateOutcome, UpdateStatus } from '../api/types';
import { createUpdateFlow, flowStep, INITIAL_FLOW, STAGING_DEADLINE_MS, type FlowDeps, type FlowEvent, type FlowPhase, type FlowState } from './flow';
import { HANDOVER_FAILED, PREPARE_FAILED } from './rules';

const at = (phase: FlowPhase, extra: Partial<FlowState> = {}): FlowState => ({ ...INITIAL_FLOW, phase, version: '0.5.0', owner: 'panel', generation: 3, ...extra });

describe('flow transitions', () => {
  const g = 3;
  it.each<[string, FlowState, FlowEvent, Partial<FlowState>]>([
    ['idle → preparing on start', INITIAL_FLOW, { type: 'start', version: '0.5.0', owner: 'banner' }, { phase: 'preparing', owner: 'banner', version: '0.5.0', generation: 1 }],
    ['failed → preparing on start, failure cleared', at('failed', { failure: PREPARE_FAILED }), { type: 'start', version: '0.5.1', owner: 'banner' }, { phase: 'preparing', failure: null, version: '0.5.1', generation: 4 }],
    ['a second start while one runs does nothing', at('backing_up'), { type: 'start', version: '0.5.0', owner: 'banner' }, { phase: 'backing_up', owner: 'panel', generation: 3 }],
    ['restarting is running: no second start', at('restarting'), { type: 'start', version: '0.5.0', owner: 'banner' }, { phase: 'restarting', generation: 3 }],
    ['preparing → confirming on a first busy answer', at('preparing'), { type: 'busy', generation: g, names: ['Ada', 'Bruno'] }, { phase: 'confirming', busyNames: ['Ada', 'Bruno'] }],
    ['confirming → preparing on Restart anyway', at('confirming', { busyNames: ['Ada'] }), { type: 'restartAnyway' }, { phase: 'preparing', busyNames: [], generation: 3 }],
    ['Restart anyway without a version does nothing', at('confirming', { version: null }), { type: 'restartAnyway' }, { phase: 'confirming' }],
    ['confirming → idle on Not now, later kept', at('confirming', { later: '0.4.9', busyNames: ['Ada'] }), { type: 'notNow' }, { ...INITIAL_FLOW, later: '0.4.9', generation: 4 }],
    ['Not now outside confirming does nothing', at('backing_up'), { type: 'notNow' }, { phase: 'backing_up', generation: 3 }],
    ['preparing → backing_up when started', at('preparing'), { type: 'started', generation: g }, { phase: 'backing_up' }],
    ['the job’s progress is kept while backing up', at('backing_up'), { type: 'progress', generation: g, progress: 0.4 }, { progress: 0.4 }],
    ['backing_up → installing when staged', at('backing_up', { progress: 0.9 }), { type: 'staged', generation: g }, { phase: 'installing', progress: null }],
    ['installing → restarting', at('installing'), { type: 'restarting', generation: g }, { phase: 'restarting' }],
    ['preparing → failed', at('preparing'), { type: 'fail', generation: g, text: PREPARE_FAILED }, { phase: 'failed', failure: PREPARE_FAILED }],
    ['backing_up → failed, busy names cleared', at('backing_up', { busyNames: ['Ada'] }), { type: 'fail', generation: g, text: PREPARE_FAILED }, { phase: 'failed', busyNames: [] }],
    ['installing → failed on the shell’s refusal', at('installing'), { type: 'fail', generation: g, text: HANDOVER_FAILED }, { phase: 'failed', failure: HANDOVER_FAILED }],
    ['a step of an older flow changes nothing', at('preparing'), { type: 'fail', generation: 2, text: PREPARE_FAILED }, { phase: 'preparing', failure: null }],
    ['an older busy answer changes nothing', at('preparing'), { type: 'busy', generation: 1, names: ['Ada'] }, { phase: 'preparing', busyNames: [] }],
    ['Later keeps the version, whatever the phase', at('backing_up'), { type: 'postpone', version: '0.5.0' }, { phase: 'backing_up', later: '0.5.0' }],
  ])('%s', (_name, state, event, expected) => {
    expect(flowStep(state, event)).toMatchObject(expected);
  });
});

const status = (job: UpdateStatus['job']): UpdateStatus => ({ state: 'available', latest: '0.5.0', job });

/** A service whose answers a test scripts; time moves only when the flow sleeps. */
function harness(options: {
  prepare?: PrepareUpdateOutcome[];
  statuses?: Array<UpdateStatus | null>;
  install?: InstallUpdateOutcome;
  shell?: () => Promise<unknown>;
} = {}) {
  let clock = 0;
  const prepares = [...(options.prepare ?? [{ outcome: 'started', job: { state: 'backing_up' } }])];
  const statuses = [...(options.statuses ?? [status({ state: 'staged' })])];
  const service = {
    prepareQuillmoorUpdate: vi.fn(async (_version: string, _anyway?: boolean) => prepares.shift() ?? { outcome: 'error' as const }),
    getQuillmoorUpdate: vi.fn(async () => (statuses.length > 1 ? statuses.shift()! : statuses[0]) ?? null),
    installQuillmoorUpdate: vi.fn(async () => options.install ?? { outcome: 'handed_over' as const, job: { state: 'staged' }, startedBy: 'app' as const }),
    cancelQuillmoorUpdateJob: vi.fn(async () => ({ outcome: 'ok' as const, job: { state: 'cancelled' } })),
  };
  const installWithShell = vi.fn(options.shell ?? (() => Promise.reject(new Error('not supported here'))));
  const deps: FlowDeps = {
    service,
    installWithShell,
    now: () => clock,
    sleep: async (ms) => {
      clock += ms;
    },
  };
  const flow = createUpdateFlow(deps);
  const settled = () => vi.waitFor(() => expect(flow.store.getState().phase).toMatch(/^(idle|confirming|failed|restarting)$/));
  return { flow, service, installWithShell, settled, state: () => flow.store.getState() };
}

describe('the flow against the service and the shell', () => {
  it('hands a staged update to the shell; its refusal cancels the job and says nothing was changed', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const t = harness({ statuses: [status({ state: 'backing_up', progress: 0.5 }), status({ state: 'staged' })] });
    t.flow.start('0.5.0', 'panel');
    await t.settled();
    expect(t.installWithShell).toHaveBeenCalledWith('0.5.0');
    expect(t.service.cancelQuillmoorUpdateJob).toHaveBeenCalledTimes(1);
    expect(t.state()).toMatchObject({ phase: 'failed', failure: HANDOVER_FAILED });
  });

  it('restarts when the shell takes the update, or when the service starts it itself', async () => {
    const byApp = harness({ shell: async () => null });
    byApp.flow.start('0.5.0', 'panel');
    await byApp.settled();
    expect(byApp.state().phase).toBe('restarting');

    const byService = harness({ install: { outcome: 'handed_over', job: { state: 'staged' }, startedBy: 'tolved' } });
    byService.flow.start('0.5.0', 'panel');
    await byService.settled();
    expect(byService.state().phase).toBe('restarting');
    expect(byService.installWithShell).not.toHaveBeenCalled();
  });

  it('names both busy agents; Restart anyway prepares again going ahead; a second busy answer fails', async () => {
    const busy: PrepareUpdateOutcome = { outcome: 'busy', busy: ['ada', 'bruno'] };
    const t = harness({ prepare: [busy, busy] });
    const names: Record<string, string> = { ada: 'Ada Lovelace' };
    t.flow.start('0.5.0', 'banner', (slug) => names[slug] ?? slug);
    await t.settled();
    expect(t.state()).toMatchObject({ phase: 'confirming', busyNames: ['Ada Lovelace', 'bruno'] });
    t.flow.restartAnyway();
    expect(t.state().phase).toBe('preparing');
    await t.settled();
    expect(t.service.prepareQuillmoorUpdate.mock.calls).toEqual([
      ['0.5.0', false],
      ['0.5.0', true],
    ]);
    expect(t.state()).toMatchObject({ phase: 'failed', failure: PREPARE_FAILED, busyNames: [] });
  });

  it('Not now returns to idle and keeps Later', async () => {
    const t = harness({ prepare: [{ outcome: 'busy', busy: ['ada'] }] });
    t.flow.postpone('0.4.40');
    t.flow.start('0.5.0', 'panel');
    await t.settled();
    t.flow.notNow();
    expect(t.state()).toMatchObject({ phase: 'idle', owner: null, version: null, later: '0.4.40' });
  });

  it('a second start while one runs is ignored: the first view stays the owner', async () => {
    const t = harness({ prepare: [{ outcome: 'busy', busy: ['ada'] }] });
    t.flow.start('0.5.0', 'panel');
    t.flow.start('0.5.0', 'banner');
    await t.settled();
    expect(t.service.prepareQuillmoorUpdate).toHaveBeenCalledTimes(1);
    expect(t.state().owner).toBe('panel');
  });

  it.each<[string, Parameters<typeof harness>[0]]>([
    ['prepare refused', { prepare: [{ outcome: 'refused', reason: 'not downloaded' }] }],
    ['prepare errors', { prepare: [{ outcome: 'error' }] }],
    ['the job failed', { statuses: [status({ state: 'failed' })] }],
    ['the job was cancelled', { statuses: [status({ state: 'cancelled' })] }],
    ['the hand-over refused', { install: { outcome: 'refused', reason: 'helper_start_failed' } }],
  ])('%s: the generic preparation failure', async (_name, options) => {
    const t = harness(options);
    t.flow.start('0.5.0', 'panel');
    await t.settled();
    expect(t.state()).toMatchObject({ phase: 'failed', failure: PREPARE_FAILED });
    expect(t.installWithShell).not.toHaveBeenCalled();
  });

  it('a job that never stages ends after 15 minutes; unreadable statuses count as none meanwhile', async () => {
    const t = harness({ statuses: [null, status({ state: 'backing_up' })] });
    t.flow.start('0.5.0', 'panel');
    await t.settled();
    expect(t.state()).toMatchObject({ phase: 'failed', failure: PREPARE_FAILED });
    // One look a second until the deadline has passed.
    expect(t.service.getQuillmoorUpdate.mock.calls.length).toBe(STAGING_DEADLINE_MS / 1000 + 2);
  });
});
