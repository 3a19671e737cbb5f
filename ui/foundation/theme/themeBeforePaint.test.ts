import { describe, expect, it } from 'vitest';
import { THEME_BEFORE_PAINT_SCRIPT } from './themeBeforePaint';

type Prefers = 'dark' | 'light' | 'missing' | 'throws';

/** Runs the page-head script against fake globals and gives the theme it set. */
function runScript(stored: string | null | 'throws', prefers: Prefers): string | null {
  let theme: string | null = null;
  const storage = {
    getItem: (key: string) => {
      if (stored === 'throws') throw new DOMException('denied', 'SecurityError');
      return key === 'quillmoor.appearance' ? stored : null;
    },
  };
  const matchMedia =
    prefers === 'missing'
      ? undefined
      : (query: string) => {
          if (prefers === 'throws') throw new Error('unsupported');
          return { matches: query === '(prefers-color-scheme: dark)' && prefers === 'dark' };
        };
  const document = { documentElement: { setAttribute: (name: string, value: string) => name === 'data-theme' && (theme = value) } };
  new Function('localStorage', 'matchMedia', 'document', THEME_BEFORE_PAINT_SCRIPT)(storage, matchMedia, document);
  return theme;
}

describe('theme before first paint', () => {
  it.each<[string | null | 'throws', Prefers, string]>([
    ['vulcan', 'light', 'vulcan'],
    ['day', 'dark', 'light'],
    ['system', 'dark', 'vulcan'],
    ['system', 'light', 'light'],
    [null, 'light', 'light'],
    [null, 'dark', 'vulcan'],
    ['garbage', 'light', 'light'],
    ['system', 'missing', 'vulcan'],
    ['system', 'throws', 'vulcan'],
    ['throws', 'light', 'light'],
    ['throws', 'throws', 'vulcan'],
  ])('stored %o with the system preferring %s → %s', (stored, prefers, theme) => {
    expect(runScript(stored, prefers)).toBe(theme);
  });

  it('never throws, even without a document', () => {
    expect(() => new Function('localStorage', 'matchMedia', 'document', THEME_BEFORE_PAINT_SCRIPT)()).not.toThrow();
  });
});
