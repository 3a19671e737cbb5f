import { describe, expect, it } from 'vitest';
import { agentFromApi, readBusyMode } from './agentRecord';
import {
  agentOfChatKey,
  chatKeyOf,
  isChatKeyOfAgent,
  isDeskSlug,
  isMainChatKey,
  mintDeskSlug,
  sessionSlugOfChatKey,
} from './chatKeys';

const DESK = 'desk-0123456789ab';

describe('chat keys', () => {
  it.each([
    ['main slug', 'scout', 'main', 'scout'],
    ['empty slug', 'scout', '', 'scout'],
    ['no slug', 'scout', undefined, 'scout'],
    ['desk slug', 'scout', DESK, `scout::${DESK}`],
  ])('chatKeyOf with %s', (_name, agent, slug, expected) => {
    expect(chatKeyOf(agent, slug)).toBe(expected);
  });

  it.each([
    ['', 'main', 'chatKeyOf: bad agent id ""'],
    ['a::b', 'main', 'chatKeyOf: bad agent id "a::b"'],
    ['scout', 'telegram', 'chatKeyOf: not a desktop chat slug "telegram"'],
    ['scout', 'desk-0123456789AB', 'chatKeyOf: not a desktop chat slug "desk-0123456789AB"'],
  ])('chatKeyOf(%j, %j) fails', (agent, slug, message) => {
    expect(() => chatKeyOf(agent, slug)).toThrow(message);
  });

  it.each([
    ['scout', 'scout', 'main', true],
    [`scout::${DESK}`, 'scout', DESK, false],
    [`scout::x::y`, 'scout', 'x::y', false],
  ])('reads %s back', (key, agent, slug, main) => {
    expect(agentOfChatKey(key)).toBe(agent);
    expect(sessionSlugOfChatKey(key)).toBe(slug);
    expect(isMainChatKey(key)).toBe(main);
    expect(isChatKeyOfAgent(key, agent)).toBe(true);
    expect(isChatKeyOfAgent(key, 'other')).toBe(false);
  });

  it('mints desk slugs from six random bytes', () => {
    const slug = mintDeskSlug(() => new Uint8Array([0, 1, 0xab, 0xcd, 0xef, 0xff]));
    expect(slug).toBe('desk-0001abcdefff');
    expect(isDeskSlug(slug)).toBe(true);
    expect(isDeskSlug(mintDeskSlug())).toBe(true);
    expect(mintDeskSlug()).not.toBe(mintDeskSlug());
  });
});

describe('agentFromApi', () => {
  const row = { slug: 'my-helper_bot', status: 'running', directory: '/agents/h', hidden: false };

  it('names an agent from its slug when no configuration was read', () => {
    expect(agentFromApi({ ...row, hidden: 'yes' as unknown as boolean })).toEqual({
      id: 'my-helper_bot',
      slug: 'my-helper_bot',
      name: 'My Helper Bot',
      emoji: '',
      configLoaded: false,
      status: 'running',
      directory: '/agents/h',
      hidden: false,
      mainHumanOnTelegram: false,
    });
  });

  it.each([
    ['full config', { name: 'Scout', emoji: '🦊', main_human: { telegram_user_id: 42 }, busy_mode: { desktop: 'queue' } }, ['Scout', '🦊', true, 'queue']],
    ['empty name and telegram id', { name: '', main_human: { telegram_user_id: '' } }, ['My Helper Bot', '', false, 'steer']],
    ['unknown busy mode', { busy_mode: { desktop: 'shout' } }, ['My Helper Bot', '', false, 'steer']],
    ['busy mode not an object', { busy_mode: 'queue' as never }, ['My Helper Bot', '', false, 'steer']],
  ])('%s', (_name, config, [name, emoji, telegram, busy]) => {
    const agent = agentFromApi({ ...row, hidden: true }, config);
    expect([agent.name, agent.emoji, agent.mainHumanOnTelegram, agent.busyModeDesktop]).toEqual([name, emoji, telegram, busy]);
    expect(agent.configLoaded).toBe(true);
    expect(agent.hidden).toBe(true);
  });

  it.each([
    ['steer', 'steer'],
    ['interrupt', 'interrupt'],
    ['queue', 'queue'],
    ['QUEUE', 'steer'],
    [undefined, 'steer'],
  ])('readBusyMode(%j) is %s', (value, expected) => {
    expect(readBusyMode(value)).toBe(expected);
  });
});
