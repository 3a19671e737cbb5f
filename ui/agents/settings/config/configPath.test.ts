import { describe, expect, it } from 'vitest';
import { getConfigPath, lostPaths, readFlag, readNumber, setConfigPath } from './configPath';

describe('config paths', () => {
  it('reads through plain objects only', () => {
    const doc = { a: { b: { c: 1 } }, list: [{ x: 1 }], text: 'x' };
    expect(getConfigPath(doc, ['a', 'b', 'c'])).toBe(1);
    expect(getConfigPath(doc, ['list', '0', 'x'])).toBeUndefined();
    expect(getConfigPath(doc, ['text', 'length'])).toBeUndefined();
    expect(getConfigPath(undefined, ['a'])).toBeUndefined();
  });

  it('writes a copy, making and replacing objects on the way, and removes with undefined', () => {
    const doc = { heartbeat: { enabled: false, keep: 1 }, schedules: [] as never[] };
    const next = setConfigPath(doc, ['heartbeat', 'enabled'], true);
    expect(next).toEqual({ heartbeat: { enabled: true, keep: 1 }, schedules: [] });
    expect(doc.heartbeat.enabled).toBe(false);
    expect(setConfigPath(doc, ['schedules', 'enabled'], true).schedules).toEqual({ enabled: true });
    expect(setConfigPath(doc, ['heartbeat', 'keep'], undefined)).toEqual({ heartbeat: { enabled: false }, schedules: [] });
    expect(setConfigPath(doc, [], 5)).toBe(doc);
  });

  it('lists what a new document lost, walking only where both sides are objects', () => {
    const before = { tts: { voice_id: 'v', speed: 1 }, name: 'Ada', claude: { model: 'opus' }, gone: { deep: { x: 1 } } };
    const after = { tts: { speed: 1 }, name: 'Ada', claude: 'sonnet' };
    expect(lostPaths(before, after)).toEqual(['tts.voice_id', 'gone']);
  });
});

describe('the readings of the routines members', () => {
  it.each([
    [true, false, true],
    [false, true, false],
    ['true', false, true],
    ['YES', false, true],
    [' on ', false, true],
    ['1', false, true],
    ['no', true, false],
    ['enabled', true, false],
    [1, false, false],
    [undefined, true, true],
    [null, false, false],
  ])('flag %j (default %s) reads %s', (value, fallback, expected) => {
    expect(readFlag(value, fallback)).toBe(expected);
  });

  it.each([
    [45, 45],
    ['45', 45],
    [' 60 ', 60],
    ['2.5', 2.5],
    ['often', 30],
    ['1,000', 30],
    ['', 30],
    [Number.NaN, 30],
    [undefined, 30],
    [true, 30],
  ])('number %j reads %s (default 30)', (value, expected) => {
    expect(readNumber(value, 30)).toBe(expected);
  });
});
