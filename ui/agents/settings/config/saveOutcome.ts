// What a configuration write did to the running agent, and the words the settings say about it.

import type { AgentReloadAnswer } from '../../../foundation/api/types';

export interface SaveOutcome {
  /** The agent must restart before the change takes effect. */
  restartRequired: boolean;
  /** The running agent received the change. */
  applied: boolean;
  /** The service tried to reload the running agent and failed. */
  reloadFailed: boolean;
  /** Only with `reloadFailed`: the settings that keep the agent from reloading. */
  blockedBy?: string[];
}

export function saveOutcome(answer: AgentReloadAnswer | null | undefined): SaveOutcome {
  const reloaded = answer?.reloaded;
  const changes = Array.isArray(reloaded?.changes) ? reloaded.changes : [];
  const reloadFailed = answer?.reload_failed === true;
  const outcome: SaveOutcome = {
    restartRequired: reloadFailed || changes.some((change) => typeof change === 'string' && change.includes('requires restart')),
    applied: reloaded !== undefined && reloaded !== null,
    reloadFailed,
  };
  const blocked = Array.isArray(answer?.reload_blocked_by)
    ? answer.reload_blocked_by.filter((name): name is string => typeof name === 'string')
    : [];
  if (reloadFailed && blocked.length > 0) outcome.blockedBy = blocked;
  return outcome;
}

export const SAVED = 'Saved.';
export const SAVED_AND_APPLIED = 'Saved. The running agent was updated.';

/**
 * "Saved. The running agent was updated." only when the agent really runs with the change; a change
 * that waits for a restart is saved, and the restart offer says the rest.
 */
export function saveOutcomeText(outcome: SaveOutcome | null | undefined): string {
  return outcome?.applied && !outcome.restartRequired ? SAVED_AND_APPLIED : SAVED;
}
