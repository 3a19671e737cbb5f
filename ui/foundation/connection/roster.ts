// Pure rules over the roster: display order, the polled status records, the enabled flag read
// from an agent's configuration, and the active agent's gate.

import type { AgentConfigDoc, AgentRow } from '../api/types';
import type { AgentRecord } from '../../conversations/store/agentRecord';
import type { AgentOverride } from '../../conversations/store/types';
import type { AgentGate, AgentStatusRecord } from './types';

/**
 * The store's order mapped to the fetched agents (ids not fetched are skipped), then every
 * fetched agent the order lacks, in fetch order; a local name or emoji override is shown instead.
 */
export function rosterInOrder(
  fetched: readonly AgentRecord[],
  order: readonly string[],
  overrides: Readonly<Record<string, AgentOverride>>,
): AgentRecord[] {
  const byId = new Map(fetched.map((a) => [a.id, a]));
  const placed = new Set<string>();
  const list: AgentRecord[] = [];
  for (const id of order) {
    const agent = byId.get(id);
    if (agent && !placed.has(id)) {
      placed.add(id);
      list.push(agent);
    }
  }
  for (const agent of fetched) if (!placed.has(agent.id)) list.push(agent);
  return list.map((agent) => {
    const override = overrides[agent.id];
    if (!override || (!override.name && !override.emoji)) return agent;
    return { ...agent, name: override.name || agent.name, emoji: override.emoji || agent.emoji };
  });
}

export function statusRecordOf(row: AgentRow): AgentStatusRecord {
  return {
    status: row.status,
    supervisor: row.supervisor_state === 'failed' ? 'failed' : 'ok',
    restartCount: typeof row.restart_count === 'number' ? row.restart_count : 0,
  };
}

/** The new status records, or null when they equal the current ones in number and content. */
export function changedStatusRecords(
  current: Readonly<Record<string, AgentStatusRecord>>,
  rows: readonly AgentRow[],
): Record<string, AgentStatusRecord> | null {
  const next: Record<string, AgentStatusRecord> = {};
  for (const row of rows) next[row.slug] = statusRecordOf(row);
  const keys = Object.keys(next);
  const same =
    keys.length === Object.keys(current).length &&
    keys.every((slug) => {
      const a = current[slug];
      const b = next[slug];
      return a !== undefined && a.status === b.status && a.supervisor === b.supervisor && a.restartCount === b.restartCount;
    });
  return same ? null : next;
}

export type EnabledFlag = boolean | null;

/** `enabled` of false or "false" → false; true, "true" or absent → true; anything else unknown. */
export function enabledFlagOf(config: AgentConfigDoc): EnabledFlag {
  const value: unknown = config.enabled;
  if (value === false || value === 'false') return false;
  if (value === undefined || value === true || value === 'true') return true;
  return null;
}

export interface GateInputs {
  mainConnecting: boolean;
  disabled: boolean;
  enabled: EnabledFlag;
  polled: AgentStatusRecord | undefined;
  rosterStatus: string | undefined;
}

export function agentGate(input: GateInputs): AgentGate {
  const disabled = input.disabled || input.enabled === false;
  const status = input.polled?.status ?? input.rosterStatus ?? 'stopped';
  const retries = input.polled?.restartCount ?? 0;
  if (input.mainConnecting || status === 'starting' || status === 'stopping') {
    return { kind: 'reconnecting', retryCount: retries };
  }
  if (input.polled?.supervisor === 'failed') return { kind: 'failed', retryCount: retries };
  if (disabled) return { kind: 'disabled', retryCount: 0 };
  if (status === 'crashed' || retries > 0) return { kind: 'crashed', retryCount: retries };
  return { kind: 'stopped', retryCount: 0 };
}
