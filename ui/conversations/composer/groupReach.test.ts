import { describe, expect, it } from 'vitest';
import { groupReach, knownSlugs, membersOf, mentionPrefixAt, reachLine, withoutCode } from './groupReach';

const ada = { slug: 'ada', name: 'Ada', emoji: '🦉' };
const bruno = { slug: 'bruno', name: 'Bruno', emoji: '🐙' };
const TAIL = ' No @mention reaches everyone; @name reaches just them; a name nobody here has reaches nobody.';

describe('group reach', () => {
  it('a member and an unknown name: goes to the member, and the line says the name matches nobody', () => {
    const reach = groupReach('@ada and @zed, look', [ada], new Set(['ada']));
    expect(reach).toEqual({ kind: 'named', members: [ada], unmatched: ['zed'] });
    expect(reachLine(reach, 'Home team')).toBe(`Goes to Ada only. @zed matches nobody in this group.${TAIL}`);
  });

  it.each([
    ['no mention', 'hello all of you', 'everyone'],
    ['@all', 'hey @all', 'everyone'],
    ['@everyone and an unknown name', '@everyone @zed', 'everyone'],
    ['a mention inside a fenced block', '```\n@bruno\n```\nhello', 'everyone'],
    ['a mention in inline code', 'try `@bruno` now', 'everyone'],
    ['only an unknown name', 'ping @zed', 'nobody'],
    ['only a known non-member', 'ping @human1', 'nobody'],
    ['an e-mail address', 'mail me at me@bruno.org', 'everyone'],
  ])('%s → %s', (_name, text, kind) => {
    expect(groupReach(text, [ada, bruno], new Set(['ada', 'bruno', 'human1'])).kind).toBe(kind);
  });

  it('an info-less fence that never closes is ordinary text', () => {
    expect(withoutCode('```\n@bruno')).toContain('@bruno');
    expect(withoutCode('```js\n@bruno')).not.toContain('@bruno');
  });

  it('writes the reach line for every kind', () => {
    expect(reachLine({ kind: 'no-agents', unmatched: [] }, 'Crew')).toBe('Crew has no agents in it — add one from the sidebar.');
    expect(reachLine({ kind: 'everyone', members: [ada], unmatched: [] }, 'Crew')).toBe(`Goes to everyone in Crew (1 agent).${TAIL}`);
    expect(reachLine({ kind: 'nobody', unmatched: [] }, 'Crew')).toBe(
      `That names nobody this group can wake. This message will reach nobody.${TAIL}`,
    );
    expect(reachLine({ kind: 'nobody', unmatched: ['zed', 'kim'] }, 'Crew')).toBe(
      `@zed, @kim matches nobody in this group. This message will reach nobody — fix the name or drop it.${TAIL}`,
    );
  });
});

describe('mentions and members', () => {
  it.each([
    ['hi @br', 6, { token: 'br', start: 3 }],
    ['@', 1, { token: '', start: 0 }],
    ['mail me@br', 10, null],
    ['hi @br x', 8, null],
  ])('mentionPrefixAt(%j, %i)', (text, cursor, expected) => {
    expect(mentionPrefixAt(text, cursor)).toEqual(expected);
  });

  it('lists agent participants with their names and figures, and knows the blank-free participant names', () => {
    const participants = ['agent:ada', 'agent:ghost', 'human:Kim', 'system:clock', 'human:two words'];
    expect(membersOf(participants, { ada: { name: 'Ada', emoji: '🦉' } })).toEqual([ada, { slug: 'ghost', name: 'ghost', emoji: '⚙️' }]);
    expect([...knownSlugs(participants)]).toEqual(['ada', 'ghost', 'kim', 'clock']);
  });
});
