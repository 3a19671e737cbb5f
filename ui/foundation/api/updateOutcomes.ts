// The update endpoints answer with statuses that carry meaning; these turn an answer (or its
// absence) into the outcome the update flow acts on, and the status record into one whose members
// all have the types the views expect.

import type { StatusBody } from '../client/http';
import type {
  CancelUpdateJobOutcome,
  InstallUpdateOutcome,
  PrepareUpdateOutcome,
  UpdateDownload,
  UpdateJob,
  UpdateLastResult,
  UpdateStatus,
} from './types';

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

type Reader = (value: unknown) => unknown;

const text: Reader = (value) => (typeof value === 'string' ? value : undefined);
const flag: Reader = (value) => (typeof value === 'boolean' ? value : undefined);
const fraction: Reader = (value) => (typeof value === 'number' && Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : undefined);

/** Keeps the members whose type is the expected one; the others read as absent. */
function pick<T>(raw: Record<string, unknown>, readers: Record<string, Reader>): T {
  const kept: Record<string, unknown> = {};
  for (const [member, read] of Object.entries(readers)) {
    const value = read(raw[member]);
    if (value !== undefined) kept[member] = value;
  }
  return kept as T;
}

const DOWNLOAD: Record<string, Reader> = { state: text, version: text, reason: text, progress: fraction };
const LAST_RESULT: Record<string, Reader> = {
  version: text,
  from_version: text,
  state: text,
  reason: text,
  finished_at: text,
  retry: flag,
};

/**
 * The update status record with every member checked: a member of the wrong type is dropped, so a
 * record the service got wrong reads as "unknown" rather than breaking a view. Null for anything
 * that is not an object.
 */
export function readUpdateStatus(raw: unknown): UpdateStatus | null {
  if (!isObject(raw)) return null;
  const status = pick<UpdateStatus>(raw, {
    state: text,
    reason: text,
    installed: text,
    latest: text,
    notes_url: text,
    installable: flag,
    installable_reason: text,
    check: flag,
    checked_at: text,
  });
  if (isObject(raw.download)) status.download = pick<UpdateDownload>(raw.download, DOWNLOAD);
  if (isObject(raw.last_result)) status.last_result = pick<UpdateLastResult>(raw.last_result, LAST_RESULT);
  const job = jobOf(raw);
  if (job) {
    const { progress, ...rest } = job;
    const known = fraction(progress) as number | undefined;
    status.job = known === undefined ? rest : { ...rest, progress: known };
  }
  return status;
}
