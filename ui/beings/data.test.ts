import { describe, expect, it } from 'vitest';
import { CLASS_ORDER, PALETTE, paletteEntryFor, resolveBeing, stableHash } from './data';

describe('stableHash', () => {
  it.each([
    ['', 5381],
    ['a', 177670],
    // Large enough to wrap past 2^32: stays an unsigned 32-bit number.
    ['research-bot-long-enough-to-overflow', stableHashReference('research-bot-long-enough-to-overflow')],
  ])('hashes %j to %i', (text, expected) => {
    expect(stableHash(text)).toBe(expected);
  });
});

// An independent big-integer djb2 so the 32-bit wrapping is checked against arithmetic that cannot overflow.
function stableHashReference(text: string): number {
  let hash = 5381n;
  for (const unit of Array.from({ length: text.length }, (_, i) => text.charCodeAt(i))) {
    hash = (hash * 33n + BigInt(unit)) % 2n ** 32n;
  }
  return Number(hash);
}

describe('resolveBeing', () => {
  it.each([
    ['🏠', 'support:roof'],
    ['🌱', 'coord:sprout'],
    ['📈', 'scout:bars'],
    ['🦷', 'support:fangs'],
    ['💬', 'support:tail'],
    ['📚', 'scout:cap'],
    ['🛠️', 'ops:hardhat'],
    ['🛠', 'ops:hardhat'],
    ['⚡', 'ops:bolt'],
    ['🔥', 'coord:flame'],
    ['⭐', 'coord:stars'],
    ['⭐\uFE0F', 'coord:stars'],
    ['  🤖 ', 'ops:antenna'],
    ['🧭', 'scout:needle'],
  ])('maps the palette emoji %j to %s', (emoji, expected) => {
    const being = resolveBeing(emoji, 'whatever');
    expect(`${being.klass}:${being.trait}`).toBe(expected);
    expect(being.source).toBe('palette');
  });

  it('gives an emoji outside the palette a class from its hash, the same every time, and no trait', () => {
    const first = resolveBeing('🐙', 'a');
    expect(first).toEqual({ klass: CLASS_ORDER[stableHash('🐙') % 4], trait: null, source: 'emoji' });
    expect(resolveBeing('🐙\uFE0F', 'b')).toEqual(first);
  });

  it('falls back to the slug when the emoji is empty or only a selector', () => {
    for (const emoji of ['', '  ', '\uFE0F', null]) {
      expect(resolveBeing(emoji, 'research-bot')).toEqual({
        klass: CLASS_ORDER[stableHash('research-bot') % 4],
        trait: null,
        source: 'slug',
      });
    }
    expect(resolveBeing('', undefined).klass).toBe(CLASS_ORDER[5381 % 4]);
  });

  it('keeps the palette in its order with twelve distinct traits', () => {
    expect(PALETTE.map((e) => e.emoji).join('')).toBe('🏠🌱📈🦷💬📚🛠️⚡🔥⭐🤖🧭');
    expect(new Set(PALETTE.map((e) => e.trait)).size).toBe(12);
    expect(paletteEntryFor('🐙')).toBeNull();
  });
});
