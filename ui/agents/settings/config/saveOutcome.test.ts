import { describe, expect, it } from 'vitest';
import type { AgentReloadAnswer } from '../../../foundation/api/types';
import { saveOutcome, saveOutcomeText } from './saveOutcome';
import { restartBannerText } from '../kit/RestartBanner';

describe('save outcome', () => {
  it.each<[string, AgentReloadAnswer | null, ReturnType<typeof saveOutcome>, string]>([
    ['nothing running', { reloaded: null, reload_failed: false, reload_blocked_by: [] }, { restartRequired: false, applied: false, reloadFailed: false }, 'Saved.'],
    ['an empty answer', null, { restartRequired: false, applied: false, reloadFailed: false }, 'Saved.'],
    ['reloaded', { reloaded: { changes: ['heartbeat.enabled updated'] } }, { restartRequired: false, applied: true, reloadFailed: false }, 'Saved. The running agent was updated.'],
    [
      'a change that waits for a restart',
      { reloaded: { changes: ['workspace.autocommit updated (requires restart)'] } },
      { restartRequired: true, applied: true, reloadFailed: false },
      'Saved.',
    ],
    [
      'a failed reload with its blockers',
      { reloaded: null, reload_failed: true, reload_blocked_by: ['engine', 3 as unknown as string] },
      { restartRequired: true, applied: false, reloadFailed: true, blockedBy: ['engine'] },
      'Saved.',
    ],
    ['blockers without a failure', { reloaded: {}, reload_blocked_by: ['engine'] }, { restartRequired: false, applied: true, reloadFailed: false }, 'Saved. The running agent was updated.'],
    ['a failure that is not exactly true', { reload_failed: 'yes' as unknown as boolean }, { restartRequired: false, applied: false, reloadFailed: false }, 'Saved.'],
  ])('%s', (_name, answer, outcome, text) => {
    expect(saveOutcome(answer)).toEqual(outcome);
    expect(saveOutcomeText(saveOutcome(answer))).toBe(text);
  });

  it.each([
    [false, [], null],
    [true, [], 'Couldn’t reach the running agent, so these changes aren’t live yet.'],
    [true, ['engine'], 'These changes are saved but aren’t live: engine in this agent’s tolve.yaml has a value Quillmoor can’t use. Correct it before you restart: until then the agent won’t start.'],
    [true, ['engine', 'codex'], 'These changes are saved but aren’t live: engine, codex in this agent’s tolve.yaml have values Quillmoor can’t use. Correct them before you restart: until then the agent won’t start.'],
  ])('the restart offer after a reload failed=%s blocked by %j', (failed, blocked, text) => {
    expect(restartBannerText(failed, blocked)).toBe(text);
  });
});
