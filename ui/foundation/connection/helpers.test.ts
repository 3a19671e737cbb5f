import { describe, expect, it } from 'vitest';
import { agentFromApi } from '../../conversations/store/agentRecord';
import { currentTimeZone, formatTokens, getUserLocale, getUserTimeZone } from './helpers';
import { agentGate, rosterInOrder, type GateInputs } from './roster';

describe('formatTokens', () => {
  it.each([
    [0, '0'],
    [999, '999'],
    [1000, '1k'],
    [1500, '2k'],
    [35_499, '35k'],
    [999_999, '1000k'],
    [1_000_000, '1.0M'],
    [1_234_567, '1.2M'],
    [2_500_000, '2.5M'],
  ])('%d → %s', (n, text) => {
    expect(formatTokens(n)).toBe(text);
  });
});

describe('locale and time zone', () => {
  it.each([
    [{ languages: ['de-AT', 'en'], language: 'fr' }, 'de-AT'],
    [{ languages: [], language: 'fr-CA' }, 'fr-CA'],
    [{ languages: [], language: '' }, 'en-US'],
    [undefined, 'en-US'],
  ])('getUserLocale(%o) → %s', (nav, locale) => {
    expect(getUserLocale(nav)).toBe(locale);
  });

  it('falls back to UTC when the zone is missing or cannot be read', () => {
    expect(getUserTimeZone(() => 'Europe/Vienna')).toBe('Europe/Vienna');
    expect(getUserTimeZone(() => undefined)).toBe('UTC');
    expect(
      getUserTimeZone(() => {
        throw new Error('no Intl');
      }),
    ).toBe('UTC');
  });
});

describe('current time zone', () => {
  it('reads the zone once per offset from UTC, and again when the offset changes', () => {
    const reads: string[] = [];
    const reader = (zone: string) => () => {
      reads.push(zone);
      return zone;
    };
    expect(currentTimeZone(-60, reader('Europe/Vienna'))).toBe('Europe/Vienna');
    expect(currentTimeZone(-60, reader('Europe/Vienna'))).toBe('Europe/Vienna');
    expect(currentTimeZone(300, reader('America/New_York'))).toBe('America/New_York');
    expect(currentTimeZone(300, () => undefined)).toBe('America/New_York');
    expect(reads).toEqual(['Europe/Vienna', 'America/New_York']);
  });
});

describe('roster order', () => {
  it('follows the stored order, skips unknown ids, appends the rest and applies overrides', () => {
    const fetched = ['ada', 'bob', 'cyd'].map((slug) => agentFromApi({ slug, status: 'running' }, { name: slug }));
    const list = rosterInOrder(fetched, ['cyd', 'gone', 'ada'], { ada: { name: 'Ada L.', emoji: '🧮' }, cyd: { theme: 'x' } });
    expect(list.map((a) => [a.id, a.name, a.emoji])).toEqual([
      ['cyd', 'cyd', ''],
      ['ada', 'Ada L.', '🧮'],
      ['bob', 'bob', ''],
    ]);
  });
});

describe('agent gate', () => {
  const base: GateInputs = { mainConnecting: false, disabled: false, enabled: null, polled: undefined, rosterStatus: undefined };
  const polled = (status: string, supervisor: 'ok' | 'failed' = 'ok', restartCount = 0) => ({ status, supervisor, restartCount });

  it.each([
    ['connecting', { mainConnecting: true, polled: polled('crashed', 'failed', 3) }, 'reconnecting', 3],
    ['starting', { polled: polled('starting') }, 'reconnecting', 0],
    ['given up', { polled: polled('crashed', 'failed', 5), disabled: true }, 'failed', 5],
    ['disabled', { disabled: true, polled: polled('stopped', 'ok', 2) }, 'disabled', 0],
    ['enabled false', { enabled: false }, 'disabled', 0],
    ['crashed', { polled: polled('crashed') }, 'crashed', 0],
    ['restarted', { polled: polled('stopped', 'ok', 1) }, 'crashed', 1],
    ['roster status only', { rosterStatus: 'crashed' }, 'crashed', 0],
    ['stopped', {}, 'stopped', 0],
  ] as const)('%s', (_name, input, kind, retryCount) => {
    expect(agentGate({ ...base, ...input })).toEqual({ kind, retryCount });
  });
});
