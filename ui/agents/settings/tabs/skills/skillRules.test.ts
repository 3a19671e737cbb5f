import { describe, expect, it } from 'vitest';
import type { OwnSkill, SkillBundle } from '../../../../foundation/api/types';
import {
  activeCountLine,
  authorLabel,
  filterSkills,
  ownSkillBadges,
  proposalFiles,
  restoreTarget,
  reviewStates,
  skillNotes,
  splitQualified,
  stripFrontMatter,
  usageLine,
} from './skillRules';

const live: OwnSkill = { name: 'weekly-review', status: 'active', active: true, provenance: 'agent', n: 2 };
const proposal = { id: 'p1', kind: 'patch', files_changed: ['SKILL.md'], stale: false };

describe('the review states of an own skill', () => {
  it.each<[string, OwnSkill, string[], string[]]>([
    ['a live learned skill', live, ['live'], ['Learned']],
    ['a new skill proposed by the agent', { name: 'x', status: 'proposed', provenance: 'agent', pending: { ...proposal, kind: 'create' } }, ['proposal'], ['Learned', 'Waiting for your OK']],
    ['a live skill with a change waiting', { ...live, pending: proposal }, ['proposal', 'live'], ['Learned', 'Waiting for your OK']],
    ['a change made stale by a later edit', { ...live, pending: { ...proposal, stale: true } }, ['stale-proposal', 'live'], ['Learned']],
    ['a locked skill of the user', { ...live, provenance: 'owner', locked: true }, ['live', 'locked'], ['Yours', 'Locked']],
    ['changed by hand while locked', { ...live, locked: true, changed_outside: true, changed_while_locked: true }, ['live', 'locked', 'changed-while-locked'], ['Learned', 'Locked']],
    ['changed by hand', { ...live, changed_outside: true }, ['live', 'changed-outside'], ['Learned']],
    ['added outside, replacing a packaged skill', { ...live, provenance: 'outside', overrides: 'summarize' }, ['live', 'outside'], ['Added outside Quillmoor', 'Your version of summarize']],
  ])('%s', (_name, skill, states, badges) => {
    expect(reviewStates(skill)).toEqual(states);
    expect(ownSkillBadges(skill).map((badge) => badge.text)).toEqual(badges);
  });

  it('lists the notes in order, each only when it applies', () => {
    const skill: OwnSkill = {
      ...live,
      name_mismatch: 'weekly',
      shadowed_legacy: ['weekly-review'],
      changed_outside: true,
      pending: { ...proposal, stale: true },
    };
    expect(skillNotes(skill, 'Ada').map((note) => note.text)).toEqual([
      'The name inside SKILL.md (weekly) doesn’t match its folder (weekly-review). Quillmoor uses the folder name.',
      'skills/weekly-review has the same name as this skill and is ignored. Rename or remove it.',
      'Changed outside Quillmoor. If it loads by itself, that’s paused until you mark it as yours or restore an earlier version.',
      'This skill changed after Ada proposed this change, so it wasn’t applied. Ask Ada to propose it again.',
    ]);
    expect(skillNotes({ ...live, changed_outside: true, changed_while_locked: true }, 'Ada').map((n) => n.kind)).toEqual(['changed-while-locked']);
    expect(skillNotes(live, 'Ada')).toEqual([]);
  });
});

describe('the review card’s details', () => {
  it.each([
    [{}, 'Not used yet'],
    [{ uses: 1, sessions: 1 }, 'Used 1 time in 1 conversation'],
    [{ uses: 3, sessions: 2, last_used_at: 'not a date' }, 'Used 3 times in 2 conversations'],
    [{ uses: 3, sessions: 2, last_used_at: '2026-05-04T10:00:00Z' }, 'Used 3 times in 2 conversations · last used 4 May 2026'],
  ])('usage %j reads %j', (fields, line) => {
    expect(usageLine({ ...live, ...fields }, 'en-GB')).toBe(line);
  });

  it('restores the newest kept version older than the current one that was not made outside', () => {
    const history = [
      { n: 4, by: 'outside', kept: true },
      { n: 3, by: 'outside', kept: true },
      { n: 2, by: 'agent', kept: false },
      { n: 1, by: 'owner', kept: true },
    ];
    expect(restoreTarget(history, 4)?.n).toBe(1);
    expect(restoreTarget(history.slice(0, 2), 4)).toBeNull();
  });

  it.each([
    ['agent', 'Ada'],
    ['review', 'Ada'],
    ['outside', 'Changed outside Quillmoor'],
    ['owner', 'You'],
  ])('a version by %s is shown as by %s', (by, label) => {
    expect(authorLabel(by, 'Ada')).toBe(label);
  });

  it('shows SKILL.md for a proposal that names no file', () => {
    expect(proposalFiles({ ...live, pending: { id: 'p', files_changed: [] } })).toEqual(['SKILL.md']);
    expect(proposalFiles({ ...live, pending: { id: 'p', files_changed: ['a.md', 'SKILL.md'] } })).toEqual(['a.md', 'SKILL.md']);
  });

  it.each([
    ['---\nname: x\n---\n# X\nbody', '# X\nbody'],
    ['# X\n---\nname: x\n---', '# X\n---\nname: x\n---'],
    ['---\nnever closed', '---\nnever closed'],
  ])('front matter of %j is removed only at the very start', (text, shown) => {
    expect(stripFrontMatter(text)).toBe(shown);
  });
});

describe('the skill list', () => {
  const bundles: SkillBundle[] = [
    { name: 'tools', skills: [{ name: 'git:commit', description: 'Commit work', active: true }, { name: 'lint', active: false }] },
    { name: 'writing', skills: [{ name: 'newsletter', description: 'Draft a newsletter' }] },
  ];

  it('splits a qualified name at its first colon', () => {
    expect(splitQualified('tools:git:commit')).toEqual({ bundle: 'tools', name: 'git:commit' });
  });

  it('matches names, descriptions and, for packaged skills, the bundle’s name', () => {
    const found = filterSkills('TOOLS', [live], bundles, []);
    expect(found.own).toEqual([]);
    expect(found.bundles.map((b) => b.skills.length)).toEqual([2, 0]);
    expect(filterSkills('newsletter', [live], bundles, []).bundles.map((b) => b.skills.length)).toEqual([0, 1]);
    expect(filterSkills('weekly', [live], bundles, []).own).toEqual([live]);
  });

  it('counts the packaged skills turned on', () => {
    expect(activeCountLine(bundles, 'ada')).toBe('2 of 3 skills active for ada.');
  });
});
