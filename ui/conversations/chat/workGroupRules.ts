// The small rules of a work group: its status, its elapsed time and a call's line counts.

import type { ToolCall } from '../timeline/types';

export type GroupStatus = 'running' | 'error' | 'cancelled' | 'done';

/** Stopped turns mark their calls "cancelled", which the stored status type does not list. */
function statusOf(call: ToolCall): string {
  return call.status as string;
}

export function groupStatus(calls: readonly ToolCall[]): GroupStatus {
  const statuses = calls.map(statusOf);
  if (statuses.includes('running')) return 'running';
  if (statuses.includes('error')) return 'error';
  if (statuses.includes('cancelled')) return 'cancelled';
  return 'done';
}

export function formatElapsed(ms: number): string {
  return ms < 1000 ? `${Math.round(ms)}ms` : `${(ms / 1000).toFixed(1)}s`;
}

/** The span from the first start to the last end, when every call has both times. */
export function elapsedOf(calls: readonly ToolCall[]): number | null {
  if (calls.length === 0) return null;
  let first = Infinity;
  let last = -Infinity;
  for (const call of calls) {
    if (call.startedAt === undefined || call.endedAt === undefined) return null;
    first = Math.min(first, call.startedAt);
    last = Math.max(last, call.endedAt);
  }
  return last - first;
}

/** "+12 −3" for edit and write calls that counted lines, "+12" when nothing was removed. */
export function lineCounts(call: ToolCall): string | null {
  const added = call.brief?.added;
  const removed = call.brief?.removed;
  if (added === undefined && removed === undefined) return null;
  const plus = `+${added ?? 0}`;
  return removed ? `${plus} −${removed}` : plus;
}

export function isCancelled(call: ToolCall): boolean {
  return statusOf(call) === 'cancelled';
}
