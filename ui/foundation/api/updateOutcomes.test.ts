import { describe, expect, it } from 'vitest';
import { cancelUpdateJobOutcome, installUpdateOutcome, prepareUpdateOutcome, readUpdateStatus } from './updateOutcomes';

const job = { state: 'staged', version: '1.2.3' };

describe('prepare outcome', () => {
  it.each([
    ['no answer', null, { outcome: 'error' }],
    ['202 with a job', { status: 202, body: { job } }, { outcome: 'started', job }],
    ['202 without a job', { status: 202, body: {} }, { outcome: 'error' }],
    ['202 with a job lacking state', { status: 202, body: { job: { version: '1' } } }, { outcome: 'error' }],
    ['409 busy', { status: 409, body: { busy: ['ada', 'bo'] } }, { outcome: 'busy', busy: ['ada', 'bo'] }],
    ['409 busy with a non-text entry and a detail', { status: 409, body: { busy: ['ada', 3], detail: 'agents busy' } }, { outcome: 'refused', reason: 'agents busy' }],
    ['409 busy with a non-text entry, no detail', { status: 409, body: { busy: ['ada', 3] } }, { outcome: 'error' }],
    ['400 detail', { status: 400, body: { detail: 'no download' } }, { outcome: 'refused', reason: 'no download' }],
    ['400 empty detail', { status: 400, body: { detail: '' } }, { outcome: 'error' }],
    ['500 detail', { status: 500, body: { detail: 'boom' } }, { outcome: 'error' }],
    ['unparsable body', { status: 409, body: undefined }, { outcome: 'error' }],
  ])('%s', (_name, answer, outcome) => {
    expect(prepareUpdateOutcome(answer)).toEqual(outcome);
  });
});

describe('install outcome', () => {
  it.each([
    ['no answer', null, { outcome: 'error' }],
    ['200 by the service', { status: 200, body: { job, started_by: 'tolved' } }, { outcome: 'handed_over', job, startedBy: 'tolved' }],
    ['200 by the app', { status: 200, body: { job, started_by: 'app' } }, { outcome: 'handed_over', job, startedBy: 'app' }],
    ['200 by someone else', { status: 200, body: { job, started_by: 'user' } }, { outcome: 'error' }],
    ['200 without job', { status: 200, body: { started_by: 'app' } }, { outcome: 'error' }],
    ['409 detail', { status: 409, body: { detail: 'not staged' } }, { outcome: 'refused', reason: 'not staged' }],
    ['500 helper_start_failed', { status: 500, body: { detail: 'helper_start_failed' } }, { outcome: 'refused', reason: 'helper_start_failed' }],
    ['500 other detail', { status: 500, body: { detail: 'disk full' } }, { outcome: 'error' }],
  ])('%s', (_name, answer, outcome) => {
    expect(installUpdateOutcome(answer)).toEqual(outcome);
  });
});

describe('cancel outcome', () => {
  it.each([
    ['no answer', null, { outcome: 'error' }],
    ['200 job null', { status: 200, body: { job: null } }, { outcome: 'ok', job: null }],
    ['200 with job', { status: 200, body: { job: { state: 'cancelled' } } }, { outcome: 'ok', job: { state: 'cancelled' } }],
    ['200 without job member', { status: 200, body: {} }, { outcome: 'error' }],
    ['409 detail', { status: 409, body: { detail: 'installing' } }, { outcome: 'refused', reason: 'installing' }],
    ['500 detail', { status: 500, body: { detail: 'helper_start_failed' } }, { outcome: 'error' }],
  ])('%s', (_name, answer, outcome) => {
    expect(cancelUpdateJobOutcome(answer)).toEqual(outcome);
  });
});

describe('reading the status record', () => {
  it('keeps members of the expected types and drops the others', () => {
    const raw = {
      state: 7,
      reason: 'not_checked_yet',
      installed: '0.4.32',
      latest: null,
      notes_url: ['https://x'],
      installable: 'yes',
      check: true,
      checked_at: 12,
      download: { state: 'downloading', version: 5, progress: 1.5 },
      last_result: 'done',
      job: { state: 'backing_up', progress: 'half' },
      extra: 'kept out',
    };
    expect(readUpdateStatus(raw)).toEqual({
      reason: 'not_checked_yet',
      installed: '0.4.32',
      check: true,
      download: { state: 'downloading', progress: 1 },
      job: { state: 'backing_up' },
    });
    expect(readUpdateStatus(raw)?.job).not.toHaveProperty('progress');
  });

  it.each([null, 'up_to_date', [], 3])('gives null for %j', (raw) => {
    expect(readUpdateStatus(raw)).toBeNull();
  });
});
