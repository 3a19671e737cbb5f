import { describe, expect, it } from 'vitest';
import type { SaveOutcome } from '../config/saveOutcome';
import { restartBannerText } from './RestartBanner';
import { marksAfterRestart, marksAfterSave, NO_RESTART, type RestartMarks } from './restartOffer';

describe('the restart banner', () => {
  it.each([
    [false, [], null],
    [true, [], 'Couldn’t reach the running agent, so these changes aren’t live yet.'],
    [
      true,
      ['engine'],
      'These changes are saved but aren’t live: engine in this agent’s tolve.yaml has a value Quillmoor can’t use. Correct it before you restart: until then the agent won’t start.',
    ],
    [
      true,
      ['engine', 'gemini.context_window'],
      'These changes are saved but aren’t live: engine, gemini.context_window in this agent’s tolve.yaml have values Quillmoor can’t use. Correct them before you restart: until then the agent won’t start.',
    ],
  ])('after a failed reload %s blocked by %j leads with %j', (reloadFailed, blockedBy, text) => {
    expect(restartBannerText(reloadFailed, blockedBy)).toBe(text);
  });

  const applied = (restartRequired: boolean): SaveOutcome => ({ restartRequired, applied: true, reloadFailed: false });
  const failed = (blockedBy?: string[]): SaveOutcome => ({ restartRequired: true, applied: false, reloadFailed: true, ...(blockedBy ? { blockedBy } : {}) });
  const notRunning: SaveOutcome = { restartRequired: false, applied: false, reloadFailed: false };

  it.each<[string, Array<SaveOutcome | 'restart'>, Partial<RestartMarks>]>([
    ['a change taken at once shows nothing', [applied(false)], { shown: false, serial: 0 }],
    ['a change that needs a restart shows the banner', [applied(true)], { shown: true, serial: 1, reloadFailed: false }],
    ['each such save shows a fresh one', [applied(true), applied(true)], { shown: true, serial: 2 }],
    ['a failed reload stays failed through a later save', [failed(['engine']), applied(false)], { shown: true, reloadFailed: true, blockedBy: [] }],
    ['the blocking settings follow the last failed reload', [failed(['engine']), failed()], { reloadFailed: true, blockedBy: [] }],
    ['a save to a stopped agent keeps the blocking settings', [failed(['engine']), notRunning], { blockedBy: ['engine'] }],
    ['a restart clears every mark', [failed(['engine']), 'restart'], { shown: false, reloadFailed: false, blockedBy: [], serial: 1 }],
  ])('%s', (_name, events, expected) => {
    const marks = events.reduce<RestartMarks>((m, event) => (event === 'restart' ? marksAfterRestart(m) : marksAfterSave(m, event)), NO_RESTART);
    expect(marks).toMatchObject(expected);
  });
});
