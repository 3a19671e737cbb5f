import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { PALETTE_TOKENS, SEMANTIC_TOKENS, SHAPE_AND_MOTION_TOKENS } from '../../foundation/theme/tokens';

const css = readFileSync(join(__dirname, 'theme.css'), 'utf8');

/** The custom properties declared inside the first rule whose selector list matches. */
function declaredIn(selector: string): Map<string, string> {
  const start = css.indexOf(selector);
  expect(start, `rule ${selector}`).toBeGreaterThanOrEqual(0);
  const body = css.slice(css.indexOf('{', start) + 1, css.indexOf('}', start));
  return new Map([...body.matchAll(/--([\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
}

describe('theme stylesheet', () => {
  const base = declaredIn(':root {');
  const dark = declaredIn("[data-theme='vulcan'] {");
  const light = declaredIn("[data-theme='light'] {");

  it('declares every semantic token in both themes and the shared tokens once', () => {
    expect(SEMANTIC_TOKENS.filter((token) => !dark.has(token))).toEqual([]);
    expect(SEMANTIC_TOKENS.filter((token) => !light.has(token))).toEqual([]);
    expect([...PALETTE_TOKENS, ...SHAPE_AND_MOTION_TOKENS].filter((token) => !base.has(token))).toEqual([]);
  });

  it('refers only to tokens that exist', () => {
    const known = new Set([...base.keys(), ...dark.keys(), ...light.keys()]);
    const references = [...css.matchAll(/var\(--([\w-]+)\)/g)].map((m) => m[1]);
    expect(references.filter((name) => !known.has(name))).toEqual([]);
  });

  it.each([
    ['surface-page', 'var(--vul-ink)', 'var(--day-paper)'],
    ['scrim', '#0009', '#15121080'],
    ['agent-waiting', 'var(--accent)', 'var(--accent)'],
    ['chat-tool-bg', '#17131a8c', 'var(--day-sunken)'],
  ])('%s is %s in the dark theme and %s in the light one', (token, darkValue, lightValue) => {
    expect(dark.get(token)).toBe(darkValue);
    expect(light.get(token)).toBe(lightValue);
  });

  it('turns every duration to zero when reduced motion is asked for', () => {
    const reduced = css.slice(css.indexOf('@media (prefers-reduced-motion: reduce)'));
    for (const name of ['duration-fast', 'duration-medium', 'duration-slow']) {
      expect(reduced).toMatch(new RegExp(`--${name}: 0s;`));
    }
  });
});
