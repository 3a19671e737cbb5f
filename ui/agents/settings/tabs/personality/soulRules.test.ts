import { describe, expect, it } from 'vitest';
import { draftPatch, soulBadge, soulStart, storedDraft } from './soulRules';

describe('the soul file editor', () => {
  it.each([
    ['no draft', 'file', null, { text: 'file', dropDraft: false, changedMeanwhile: false }],
    ['a draft equal to the file is dropped', 'file', { text: 'file', base: 'old' }, { text: 'file', dropDraft: true, changedMeanwhile: false }],
    ['a differing draft wins', 'file', { text: 'mine', base: 'file' }, { text: 'mine', dropDraft: false, changedMeanwhile: false }],
    ['the agent rewrote the file since the draft began', 'file v2', { text: 'mine', base: 'file' }, { text: 'mine', dropDraft: false, changedMeanwhile: true }],
    ['a draft of an earlier version without its base', 'file', { text: 'mine', base: null }, { text: 'mine', dropDraft: false, changedMeanwhile: false }],
  ])('%s', (_name, content, draft, start) => {
    expect(soulStart(content, draft)).toEqual(start);
  });

  it('stores the draft with the text it started from, and drops it when the text is the file’s again', () => {
    expect(draftPatch('mine', 'file', null)).toEqual({ soulDraft: 'mine', soulDraftBase: 'file' });
    expect(draftPatch('mine 2', 'file v2', { text: 'mine', base: 'file' })).toEqual({ soulDraft: 'mine 2', soulDraftBase: 'file' });
    expect(draftPatch('file', 'file', { text: 'mine', base: 'file' })).toEqual({ soulDraft: undefined, soulDraftBase: undefined });
    expect(storedDraft({ soulDraft: 'mine' })).toEqual({ text: 'mine', base: null });
    expect(storedDraft({ name: 'Ada' })).toBeNull();
  });

  it.each([
    [{ exists: true, hatched: true }, 'hatched'],
    [{ exists: true, hatched: false }, 'hatching'],
    [{ exists: false, hatched: false }, 'new'],
  ])('%j is %s', (soul, badge) => {
    expect(soulBadge(soul)).toBe(badge);
  });
});
