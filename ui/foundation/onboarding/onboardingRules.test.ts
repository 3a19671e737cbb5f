import { describe, expect, it } from 'vitest';
import { DEFAULT_PERSONA_AXES } from '../../agents/identity/personaAxes';
import { afterProviders, firstAgentInput, forwardStep, isKeyAccount, meetAgent, readProviderCheck, type Step } from './onboardingRules';

describe('forwardStep', () => {
  it.each<[Step, Step, Step]>([
    [1, 2, 2],
    [2, 3, 3],
    [3, 4, 4],
    [2, 4, 4],
    [3, 2, 3],
    [4, 1, 4],
    [2, 2, 2],
  ])('from %i asked for %i shows %i', (current, wanted, shown) => {
    expect(forwardStep(current, wanted)).toBe(shown);
  });
});

describe('afterProviders', () => {
  it('goes on to creating an agent when none exists', () => {
    expect(afterProviders([])).toEqual({ step: 3 });
  });
  it('ends the flow with the first agent when one exists by now', () => {
    expect(afterProviders([{ slug: 'made-elsewhere' }, { slug: 'second' }])).toEqual({ done: 'made-elsewhere' });
  });
});

describe('readProviderCheck', () => {
  it.each([
    [[{ name: 'claude', available: true }], true],
    [[{ name: 'claude', available: false }], false],
    [[{ name: 'claude' }], false],
    [[{ name: 'git', available: true }], null],
    [undefined, null],
  ])('tools %j give Claude Code installed = %s', (tools, installed) => {
    expect(readProviderCheck({ auth_state: 'signed_out', tools }, []).claudeInstalled).toBe(installed);
  });

  it('takes the auth state, the account and the agents', () => {
    const account = { loggedIn: true, emailAddress: 'a@example.org', authType: 'claude.ai' };
    const check = readProviderCheck({ auth_state: 'ok', claude_auth: account }, [{ slug: 'ada', status: 'running' }]);
    expect(check).toEqual({ authOk: true, claudeAuth: account, claudeInstalled: null, agents: [{ slug: 'ada', status: 'running' }] });
  });
});

describe('isKeyAccount', () => {
  it.each([
    ['api_key', true],
    ['Console API', true],
    ['apiKey', true],
    ['KEY', true],
    ['claude.ai subscription', false],
    [null, false],
  ])('%j → %s', (authType, keyed) => {
    expect(isKeyAccount({ loggedIn: true, authType })).toBe(keyed);
  });
});

describe('firstAgentInput', () => {
  const values = { name: 'Ada', emoji: '🦉', identity: 'Curious.' };
  it.each([
    ['claude', 2000, {}],
    ['codex', 2000, { engine: 'codex' }],
    ['gemini', 1048576, { engine: 'gemini', gemini: { context_window: 1048576 } }],
    ['gemini', 524288, { engine: 'gemini', gemini: { context_window: 524288 } }],
  ] as const)('%s with a kept limit of %i', (engine, limit, extra) => {
    expect(firstAgentInput(values, engine, limit)).toEqual({ ...values, ...extra });
  });
  it('keeps the personality choices', () => {
    const personaAxes = { ...DEFAULT_PERSONA_AXES, warmth: 5 };
    expect(firstAgentInput({ ...values, personaAxes }, 'claude', 1).personaAxes).toBe(personaAxes);
  });
});

describe('meetAgent', () => {
  it.each([
    [true, { slug: 'ada', notStarted: false, greet: true }],
    [false, { slug: 'ada', notStarted: true, greet: false }],
  ])('started = %s', (started, expected) => {
    expect(meetAgent({ slug: 'ada', directory: '/d', started })).toEqual(expected);
  });
});
