// The update endpoints answer with statuses that carry meaning; these turn an answer (or its
// absence) into the outcome the update flow acts on.

import type { StatusBody } from '../client/http';
import type { CancelUpdateJobOutcome, InstallUpdateOutcome, PrepareUpdateOutcome, UpdateJob } from './types';

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function jobOf(body: unknown): UpdateJob | null {
  if (!isObject(body) || !isObject(body.job)) return null;
  return typeof body.job.state === 'string' ? (body.job as UpdateJob) : null;
}

function detailOf(body: unknown): string | null {
  if (!isObject(body)) return null;
  return typeof body.detail === 'string' && body.detail !== '' ? body.detail : null;
}

export function prepareUpdateOutcome(answer: StatusBody | null): PrepareUpdateOutcome {
  if (!answer) return { outcome: 'error' };
  const { status, body } = answer;
  if (status === 202) {
    const job = jobOf(body);
    return job ? { outcome: 'started', job } : { outcome: 'error' };
  }
  if (status === 409 && isObject(body) && Array.isArray(body.busy) && body.busy.every((name) => typeof name === 'string')) {
    return { outcome: 'busy', busy: body.busy as string[] };
  }
  const detail = detailOf(body);
  if ((status === 400 || status === 409) && detail) return { outcome: 'refused', reason: detail };
  return { outcome: 'error' };
}

export function installUpdateOutcome(answer: StatusBody | null): InstallUpdateOutcome {
  if (!answer) return { outcome: 'error' };
  const { status, body } = answer;
  if (status === 200) {
    const job = jobOf(body);
    const startedBy = isObject(body) ? body.started_by : undefined;
    if (job && (startedBy === 'tolved' || startedBy === 'app')) return { outcome: 'handed_over', job, startedBy };
    return { outcome: 'error' };
  }
  const detail = detailOf(body);
  // The service could not start its update helper: nothing happened, so the user may try again.
  if (detail && (status === 400 || status === 409 || (status === 500 && detail === 'helper_start_failed'))) {
    return { outcome: 'refused', reason: detail };
  }
  return { outcome: 'error' };
}

export function cancelUpdateJobOutcome(answer: StatusBody | null): CancelUpdateJobOutcome {
  if (!answer) return { outcome: 'error' };
  const { status, body } = answer;
  if (status === 200) {
    if (isObject(body) && body.job === null) return { outcome: 'ok', job: null };
    const job = jobOf(body);
    return job ? { outcome: 'ok', job } : { outcome: 'error' };
  }
  const detail = detailOf(body);
  if ((status === 400 || status === 409) && detail) return { outcome: 'refused', reason: detail };
  return { outcome: 'error' };
}
