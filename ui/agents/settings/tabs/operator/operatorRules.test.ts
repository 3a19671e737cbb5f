import { describe, expect, it } from 'vitest';
import { readUserIds, testOutcome } from './operatorRules';

describe('the operator bot’s user ids', () => {
  it.each<[string, ReturnType<typeof readUserIds>]>([
    ['', { ids: [] }],
    ['123, 456  789', { ids: [123, 456, 789] }],
    ['123,123 , 456,', { ids: [123, 456] }],
    ['123 @sam', { problem: '"@sam" isn\'t a Telegram user ID — they\'re digits only.' }],
    ['0', { problem: '"0" isn\'t a Telegram user ID — they\'re digits only.' }],
    ['-5', { problem: '"-5" isn\'t a Telegram user ID — they\'re digits only.' }],
    ['1.5', { problem: '"1.5" isn\'t a Telegram user ID — they\'re digits only.' }],
    ['9007199254740993', { problem: '"9007199254740993" isn\'t a Telegram user ID — they\'re digits only.' }],
  ])('reads %j', (text, read) => expect(readUserIds(text)).toEqual(read));

  it.each([
    [{ sent: [1, 2], failed: [] }, 'Test message sent to everyone — check Telegram.'],
    [{ sent: [1], failed: [{ user_id: 2, error: 'chat not found' }, { user_id: 3, error: 'blocked' }] }, "Sent to 1 of 3. 2 didn't get it: chat not found. 3 didn't get it: blocked."],
  ])('tells how the test went', (answer, text) => expect(testOutcome(answer)).toBe(text));
});
