import { describe, expect, it } from 'vitest';
import type { AgentConfigDoc } from '../../../../foundation/api/types';
import { addDraft, addTypedIds, checkId, homeChatProblem, readIdList, readTelegram, readTelegramEnabled, telegramChange, telegramFields } from './telegramRules';

describe('reading the Telegram section', () => {
  it.each<[AgentConfigDoc, boolean]>([
    [{}, false],
    [{ telegram: {} }, true],
    [{ telegram: { enabled: false } }, false],
    [{ telegram: { enabled: ' OFF ' } }, false],
    [{ telegram: { enabled: '' } }, false],
    [{ telegram: { enabled: 'yes' } }, true],
    [{ telegram: { enabled: 'maybe' } }, true],
  ])('%j is switched on: %s', (doc, on) => {
    expect(readTelegramEnabled(doc)).toBe(on);
  });

  it('reads ids from lists or comma-separated text, dropping what is not an id and repeats', () => {
    expect(readIdList([5, '5', ' -100 ', 'x', 1.5, 2 ** 60])).toEqual(['5', '-100']);
    expect(readIdList('1, 2,,2 ,a')).toEqual(['1', '2']);
    expect(readIdList(undefined)).toEqual([]);
  });

  it('takes the older narration member when narrate_tools is missing', () => {
    expect(readTelegram({ telegram: { narration: 'off', main_chat_id: 42 } })).toMatchObject({ narrate: false, presence: true, mainChat: '42' });
    expect(readTelegram({ telegram: { narration: false, narrate_tools: true } }).narrate).toBe(true);
  });
});

describe('adding ids', () => {
  it.each([
    ['users', '-100123', 'User ids are positive numbers. -100123 looks like a group id: add it under Groups it answers in.'],
    ['users', '12a', '“12a” isn’t a Telegram user id. A user id is a whole number, like 123456789.'],
    ['users', '0', '“0” isn’t a Telegram user id. A user id is a whole number, like 123456789.'],
    ['groups', '9007199254740993', '“9007199254740993” isn’t a Telegram group id. A group id is a whole number, usually negative, like -1001234567890.'],
    ['listenOnly', '', '“” isn’t a Telegram group id. A group id is a whole number, usually negative, like -1001234567890.'],
  ] as const)('to %s, %j is refused', (list, text, problem) => {
    expect(checkId(list, text)).toEqual({ problem });
  });

  it('adds a listen-only group to the groups it answers in too, once', () => {
    let fields = telegramFields(readTelegram({ telegram: { allowed_chat_ids: [-5] } }));
    fields = addDraft({ ...fields, drafts: { ...fields.drafts, listenOnly: ' -5 ' } }, 'listenOnly');
    fields = addDraft({ ...fields, drafts: { ...fields.drafts, listenOnly: '-7' } }, 'listenOnly');
    expect([fields.groups, fields.listenOnly, fields.drafts.listenOnly]).toEqual([['-5', '-7'], ['-5', '-7'], '']);
  });

  it('adds what is still typed when saving, and stops on the first refusal it shows', () => {
    const typed = telegramFields(readTelegram({}));
    const ok = addTypedIds({ ...typed, drafts: { users: '', groups: '', listenOnly: '-1001234567890' } });
    expect([ok.ok, ok.fields.groups, ok.fields.listenOnly]).toEqual([true, ['-1001234567890'], ['-1001234567890']]);
    const refused = addTypedIds({ ...typed, drafts: { users: '-1', groups: '', listenOnly: '' } });
    expect(refused.ok).toBe(false);
    expect(refused.fields.drafts.users).toBe('-1');
  });
});

describe('saving', () => {
  it.each([
    ['', '5', null],
    ['0', '', '“0” isn’t a Telegram chat id. Use a whole number, like 123456789 or -1001234567890.'],
    ['-1001234567890', '', null],
    ['home', 'home', null],
    ['@me', '', '“@me” isn’t a Telegram chat id. Use a whole number, like 123456789 or -1001234567890.'],
  ])('a home chat of %j (saved %j) is refused with %j', (text, saved, problem) => {
    expect(homeChatProblem(text, saved)).toBe(problem);
  });

  it('always writes the switch and only what changed; an empty home chat is removed', () => {
    const doc: AgentConfigDoc = { telegram: { enabled: 'yes', allowed_user_ids: '1,2', main_chat_id: '9', narration: true, token: 't' } };
    const saved = readTelegram(doc);
    const same = telegramChange(saved, saved)(doc);
    expect(same.telegram).toEqual({ ...(doc.telegram as object), enabled: true });
    const edited = { ...saved, mainChat: ' ', listenOnly: ['-3'], presence: false };
    expect(telegramChange(saved, edited)(doc).telegram).toEqual({
      enabled: true,
      allowed_user_ids: '1,2',
      allowed_chat_ids: [-3],
      listen_only_chat_ids: [-3],
      narration: true,
      presence: false,
      token: 't',
    });
  });
});
