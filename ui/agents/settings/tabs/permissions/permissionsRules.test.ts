import { describe, expect, it } from 'vitest';
import type { PermissionDecision } from '../../../../foundation/api/types';
import { activePostureMode, postureShortLabel } from '../../../permissions/postures';
import {
  addTeamMember,
  cleanRules,
  describeTeamKey,
  historyLines,
  limitFromInput,
  megabytesText,
  readInterAgent,
  readTeam,
  removeTeamMember,
  teamKeyFromInput,
  tickAgent,
  toolRuleProblem,
  unmatchedEntries,
  unmatchedText,
} from './permissionsRules';

describe('posture mapping', () => {
  it.each([
    ['plan', 'plan', 'Read Only'],
    ['default', 'default', 'Ask First'],
    ['acceptEdits', 'acceptEdits', 'Auto-Edit'],
    ['bypassPermissions', 'bypassPermissions', 'Full Permissions'],
    ['dontAsk', 'bypassPermissions', 'Full Permissions'],
    ['auto', 'bypassPermissions', 'Full Permissions'],
    ['somethingNew', 'bypassPermissions', 'Ask First'],
  ])('%s ticks %s and reads %s in the header', (mode, ticked, label) => {
    expect(activePostureMode(mode)).toBe(ticked);
    expect(postureShortLabel(mode)).toBe(label);
  });
});

describe('team keys', () => {
  it.each([
    ['whatsapp', '+49 (151) 234-5678', { key: 'whatsapp:+491512345678' }],
    ['whatsapp', '12345', { problem: 'A WhatsApp number has 6 to 15 digits, with the country code.' }],
    ['whatsapp', '1234567890123456', { problem: 'A WhatsApp number has 6 to 15 digits, with the country code.' }],
    ['telegram', ' 123 456 ', { key: 'telegram:123456' }],
    ['telegram', '12ab', { problem: 'That ID is only digits.' }],
    ['whatsapp-lid', '++123', { problem: 'That ID is only digits.' }],
    ['whatsapp-lid', '987654', { key: 'whatsapp-lid:987654' }],
  ] as const)('%s typed as %j', (kind, typed, expected) => {
    expect(teamKeyFromInput(kind, typed)).toEqual(expected);
  });

  it.each([
    ['telegram:42', 'Telegram 42', true],
    ['whatsapp:+491512345678', 'WhatsApp +491512345678', true],
    ['whatsapp-lid:77', 'WhatsApp ID 77', true],
    ['whatsapp:+123', 'whatsapp:+123', false],
    ['email:sam@example.com', 'email:sam@example.com', false],
  ])('%s reads as %s', (key, text, known) => {
    expect(describeTeamKey(key)).toEqual({ text, known });
  });

  it('reads the document leniently and never adds a key twice', () => {
    const team = readTeam([{ name: 'Sam', keys: ['telegram:1', 5] }, 'junk', { keys: ['telegram:2'] }, null]);
    expect(team).toEqual([
      { name: 'Sam', keys: ['telegram:1'] },
      { name: '', keys: ['telegram:2'] },
    ]);
    expect(addTeamMember(team, 'Kim', 'telegram:1')).toEqual({ holder: 'Sam' });
    expect(addTeamMember(team, 'Kim', 'telegram:3')).toEqual({ team: [...team, { name: 'Kim', keys: ['telegram:3'] }] });
  });

  it('removes everyone with the same name and keys in the same order, nobody else', () => {
    const sam = { name: 'Sam', keys: ['telegram:1', 'telegram:2'] };
    const team = [sam, { ...sam }, { name: 'Sam', keys: ['telegram:2', 'telegram:1'] }, { name: 'Kim', keys: ['telegram:1', 'telegram:2'] }];
    expect(removeTeamMember(team, sam)).toEqual(team.slice(2));
  });
});

describe('agent-to-agent settings', () => {
  it('takes defaults for missing and non-numeric members', () => {
    const settings = readInterAgent({ enabled: true, max_room_chain: 0, max_turns_per_room: 'yes', can_initiate_with: ['agent:bob', 3] });
    expect(settings).toMatchObject({ enabled: true, max_room_chain: 0, max_turns_per_room: 12, max_share_bytes: 26214400, can_initiate_with: ['agent:bob'] });
    expect(readInterAgent(undefined)).toMatchObject({ enabled: false, notify_telegram_on_close: true, max_concurrent_rooms: 5 });
  });

  it('ticks an agent once, dropping blanks and its bare slug; unticks every form of it', () => {
    expect(tickAgent([' ', 'bob', 'agent:cy'], 'bob', true)).toEqual(['agent:cy', 'agent:bob']);
    expect(tickAgent([' agent:bob ', 'agent:cy'], 'bob', false)).toEqual(['agent:cy']);
  });

  it('reports saved entries that match no local agent', () => {
    expect(unmatchedEntries(['agent:bob', 'agent:gone', 'bob'], ['bob'])).toEqual(['agent:gone', 'bob']);
    expect(unmatchedText(['agent:gone'])).toMatch(/^One entry in the saved list \(agent:gone\) does not match any agent here, so it allows nothing\. Left alone in case you put it/);
    expect(unmatchedText(['a', 'b'])).toMatch(/^2 entries in the saved list \(a, b\) do not match any agent here, so they allow nothing\. .* put them there/);
  });

  it.each([
    [26214400, '25'],
    [5 * 1048576 + 300000, '5.29'],
    [1, 'under 0.01'],
    [0, '0'],
  ])('%d bytes are %s MB', (bytes, text) => {
    expect(megabytesText(bytes)).toBe(text);
  });

  it.each([
    ['0', 1, null],
    ['0', 0, 0],
    [' 7 ', 1, 7],
    ['2.5', 0, null],
    ['', 0, null],
    ['-1', 0, null],
  ])('a limit typed as %j with minimum %d commits %j', (typed, minimum, expected) => {
    expect(limitFromInput(typed, minimum)).toBe(expected);
  });
});

describe('tool rules', () => {
  it('keeps each rule once, trimmed, first occurrence first', () => {
    expect(cleanRules([' Bash(git *) ', 'WebFetch', '', 'Bash(git *)', '  '])).toEqual(['Bash(git *)', 'WebFetch']);
  });

  it.each([
    ['Bash(git *)', true],
    ['WebFetch', true],
    ['mcp__github__*', true],
    ['Bash(npm run test:(unit))', true],
    ['Bash(git *', false],
    ['Bash()', false],
    ['rm -rf /', false],
    ['Bash(git *) extra', false],
  ])('%s parses: %s', (rule, ok) => {
    expect(toolRuleProblem(rule) === null).toBe(ok);
  });
});

describe('approval history', () => {
  const entry = (fields: Partial<PermissionDecision>): PermissionDecision => ({ id: 'x', at: '2026-03-01T10:00:00Z', tool: 'Bash', summary: 'ls', decision: 'allow', ...fields });

  it.each([
    [{ basis: 'person', decision: 'deny', surface: 'app' }, 'Denied', 'In the Quillmoor app'],
    [{ basis: 'person', tool: 'CronGateCommand' }, 'Allowed: this command may now run before scheduled jobs', 'By a person'],
    [{ basis: 'person', scope: 'session', session_applied: true, surface: 'telegram', who_name: 'Sam' }, 'Allowed in this chat until restart', 'Sam on Telegram'],
    [{ basis: 'person', scope: 'session', session_applied: false }, 'Allowed once (Allow in this chat doesn’t apply here)', 'By a person'],
    [{ basis: 'person' }, 'Allowed once', 'By a person'],
    [{ basis: 'session_allow', granted_by: 'missing' }, 'Allowed: Allow in this chat earlier', 'Automatic'],
    [{ basis: 'hard_block', decision: 'deny' }, 'Blocked by a setting', 'Automatic'],
    [{ basis: 'timeout', decision: 'deny' }, 'Denied: nobody answered in time', 'Automatic'],
    [{ basis: 'turn_ended', decision: 'deny' }, 'Denied: the reply ended first', 'Automatic'],
    [{ basis: 'agent_stopped', decision: 'deny' }, 'Denied: the agent stopped', 'Automatic'],
    [{ basis: 'something_new', decision: 'allow' }, 'Allowed', 'Automatic'],
  ] as const)('%j reads %s, %s', (fields, outcome, who) => {
    const [line] = historyLines([entry(fields)], 'en-GB');
    expect([line.outcome, line.who]).toEqual([outcome, who]);
  });

  it('names the grant a session allow came from when it is loaded, and reads mode changes apart', () => {
    const grant = entry({ id: 'g1', basis: 'person', scope: 'session', session_applied: true, at: '2026-03-01T09:00:00Z' });
    const lines = historyLines(
      [
        entry({ id: 'm', basis: 'mode_change', summary: 'Ask first → Plan', surface: 'telegram', who_name: 'Sam' }),
        entry({ id: 's', basis: 'session_allow', granted_by: 'g1', tool: 'CronGateCommand', at: 'soon' }),
        grant,
      ],
      'en-GB',
    );
    expect(lines[0]).toMatchObject({ kind: 'mode', summary: 'Mode changed: Ask first → Plan', who: 'Changed by Sam on Telegram' });
    expect(lines[1]).toMatchObject({ tool: 'Scheduled job check', time: 'soon', outcome: `Allowed: Allow in this chat from ${new Date('2026-03-01T09:00:00Z').toLocaleString('en-GB')}` });
    expect(lines[2].denied).toBe(false);
  });
});
