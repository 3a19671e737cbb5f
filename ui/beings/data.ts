// The beings' data: colours, classes, traits, the forge palette and how an agent's emoji picks its
// being. Everything here is plain data and pure functions; drawing lives in drawing.ts.

export const COLORS = {
  gold: '#ffd491',
  ember: '#fda763',
  ink: '#1f1a20',
  cream: '#fff6e4',
  steel: '#c7bbaa',
  placeholder: '#3e3430',
} as const;

export type ClassId = 'ops' | 'scout' | 'support' | 'coord';
export type TraitId =
  | 'roof'
  | 'fangs'
  | 'tail'
  | 'hardhat'
  | 'bolt'
  | 'antenna'
  | 'needle'
  | 'bars'
  | 'cap'
  | 'sprout'
  | 'stars'
  | 'flame';

export interface BeingClass {
  id: ClassId;
  name: string;
  body: string;
  rim: { color: string; width: number } | null;
}

export interface BeingTrait {
  id: TraitId;
  name: string;
}

export const CLASSES: Record<ClassId, BeingClass> = {
  ops: { id: 'ops', name: 'Ops', body: COLORS.ember, rim: null },
  scout: { id: 'scout', name: 'Scout', body: '#5b8cff', rim: null },
  support: { id: 'support', name: 'Support', body: COLORS.gold, rim: null },
  coord: { id: 'coord', name: 'Coord', body: '#27282f', rim: { color: '#9a8f82', width: 1.6 } },
};

export const CLASS_ORDER: readonly ClassId[] = ['ops', 'scout', 'support', 'coord'];

export const TRAITS: Record<TraitId, BeingTrait> = {
  roof: { id: 'roof', name: 'roof' },
  fangs: { id: 'fangs', name: 'fangs' },
  tail: { id: 'tail', name: 'speech tail' },
  hardhat: { id: 'hardhat', name: 'hard hat' },
  bolt: { id: 'bolt', name: 'bolt crest' },
  antenna: { id: 'antenna', name: 'antenna' },
  needle: { id: 'needle', name: 'north needle' },
  bars: { id: 'bars', name: 'bar crown' },
  cap: { id: 'cap', name: 'mortarboard' },
  sprout: { id: 'sprout', name: 'sprout' },
  stars: { id: 'stars', name: 'sparkles' },
  flame: { id: 'flame', name: 'flame crest' },
};

export interface PaletteEntry {
  emoji: string;
  klass: ClassId;
  trait: TraitId;
}

export const PALETTE: readonly PaletteEntry[] = [
  { emoji: '🏠', klass: 'support', trait: 'roof' },
  { emoji: '🌱', klass: 'coord', trait: 'sprout' },
  { emoji: '📈', klass: 'scout', trait: 'bars' },
  { emoji: '🦷', klass: 'support', trait: 'fangs' },
  { emoji: '💬', klass: 'support', trait: 'tail' },
  { emoji: '📚', klass: 'scout', trait: 'cap' },
  { emoji: '🛠️', klass: 'ops', trait: 'hardhat' },
  { emoji: '⚡', klass: 'ops', trait: 'bolt' },
  { emoji: '🔥', klass: 'coord', trait: 'flame' },
  { emoji: '⭐', klass: 'coord', trait: 'stars' },
  { emoji: '🤖', klass: 'ops', trait: 'antenna' },
  { emoji: '🧭', klass: 'scout', trait: 'needle' },
];

export interface Being {
  klass: ClassId;
  trait: TraitId | null;
  source: 'palette' | 'emoji' | 'slug';
}

/** djb2 over UTF-16 code units, kept as an unsigned 32-bit number. */
export function stableHash(text: string): number {
  let hash = 5381;
  for (let i = 0; i < text.length; i += 1) {
    hash = (Math.imul(hash, 33) + text.charCodeAt(i)) >>> 0;
  }
  return hash;
}

/** Trims blanks and drops the text/emoji presentation selectors, so "⭐" and "⭐️" compare equal. */
export function normalizeEmoji(emoji: string): string {
  return emoji.trim().replace(/[\uFE0E\uFE0F]/g, '');
}

export function paletteEntryFor(emoji: string | null | undefined): PaletteEntry | null {
  const wanted = normalizeEmoji(emoji ?? '');
  if (!wanted) return null;
  return PALETTE.find((entry) => normalizeEmoji(entry.emoji) === wanted) ?? null;
}

export function resolveBeing(emoji: string | null | undefined, slug: string | null | undefined): Being {
  const entry = paletteEntryFor(emoji);
  if (entry) return { klass: entry.klass, trait: entry.trait, source: 'palette' };
  const normalized = normalizeEmoji(emoji ?? '');
  if (normalized) return { klass: CLASS_ORDER[stableHash(normalized) % 4], trait: null, source: 'emoji' };
  return { klass: CLASS_ORDER[stableHash(slug ?? '') % 4], trait: null, source: 'slug' };
}

/** "{class}:{trait or plain}", the form tests and the avatar's data attribute use. */
export function beingKey(being: Being | 'placeholder'): string {
  if (being === 'placeholder') return 'placeholder';
  return `${being.klass}:${being.trait ?? 'plain'}`;
}
