import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../foundation/client/errors';
import type { ChatMessage } from '../timeline/types';
import { enterAction, hintLine, mintSteerId, pastedFileName, steerTurn, type SteerDeps, type SteerInput } from './steer';

describe('what Enter does', () => {
  it.each([
    [false, 'steer', 'hello', false, 'send'],
    [true, 'steer', 'hello', false, 'steer'],
    [true, 'steer', 'hello', true, 'interrupt'],
    [true, 'interrupt', 'hello', false, 'interrupt'],
    [true, 'queue', 'hello', false, 'send'],
    [true, 'queue', 'hello', true, 'send'],
    [true, 'steer', '/status', false, 'send'],
    [true, 'interrupt', '/stop', true, 'send'],
  ] as const)('generating %s, mode %s, text %s, command key %s → %s', (generating, busyMode, text, withCommandKey, action) => {
    expect(enterAction({ generating, busyMode, text, withCommandKey })).toBe(action);
  });

  it('says what Enter does under the box', () => {
    expect(hintLine({ steering: false, busyMode: 'steer', isMac: false })).toBe('Enter to send · Shift+Enter for new line · / for commands');
    expect(hintLine({ steering: true, busyMode: 'steer', isMac: true })).toBe(
      'Enter: the agent reads this at its next step · ⌘Enter: stop the current step and read it now · Esc stops',
    );
    expect(hintLine({ steering: true, busyMode: 'interrupt', isMac: false })).toBe('Enter: stop the current step and read it now · Esc stops');
  });
});

function harness(answers: Array<() => Promise<{ outcome?: string }>>) {
  const added: ChatMessage[] = [];
  const deps: SteerDeps = {
    steerTurn: vi.fn(() => (answers.shift() ?? (() => Promise.resolve({})))()),
    now: () => 1_700_000_000_000,
    randomUUID: () => 'uuid-1',
    random: () => 0.5,
    addMidTurnUserMessage: (_key, message) => added.push(message),
    forgetEarlySteerState: vi.fn(),
    sendNormally: vi.fn(),
  };
  const input: SteerInput = { text: 'also this', agentSlug: 'ada', chatKey: 'ada', sessionSlug: 'main', busyMode: 'steer', interrupt: false };
  return { deps, input, added };
}

const fail = (status: number) => () => Promise.reject(new ApiError(status, '{"detail":"x"}'));

describe('steering a running turn', () => {
  it('an offered steer adds the user message waiting, with the steer id and mode', async () => {
    const { deps, input, added } = harness([() => Promise.resolve({ outcome: 'offered' })]);
    expect(await steerTurn(deps, { ...input, interrupt: true })).toBe('offered');
    expect(deps.steerTurn).toHaveBeenCalledWith('ada', { steerId: 'uuid-1', message: 'also this', sessionSlug: 'main', interrupt: true });
    expect(added).toEqual([
      expect.objectContaining({ id: 'user_steer_uuid-1', role: 'user', content: 'also this', steer: { id: 'uuid-1', mode: 'interrupt', state: 'waiting' } }),
    ]);
    expect(deps.forgetEarlySteerState).not.toHaveBeenCalled();
    expect(deps.sendNormally).not.toHaveBeenCalled();
  });

  it.each([
    ['the turn already ended', [() => Promise.resolve({ outcome: 'no_turn' })], 1],
    ['the service refuses', [fail(409)], 1],
    ['a rate limit, then the turn ended', [fail(429), () => Promise.resolve({ outcome: 'no_turn' })], 2],
  ])('sends normally, without a steer marker, when %s', async (_name, answers, attempts) => {
    const { deps, input, added } = harness([...answers]);
    expect(await steerTurn(deps, input)).toBe('sent-normally');
    expect(deps.steerTurn).toHaveBeenCalledTimes(attempts);
    expect(deps.forgetEarlySteerState).toHaveBeenCalledWith('ada', 'uuid-1');
    expect(deps.sendNormally).toHaveBeenCalledWith('also this');
    expect(added).toEqual([]);
  });

  it('three server errors keep the message, marked as possibly not received', async () => {
    const { deps, input, added } = harness([fail(500), fail(502), () => Promise.reject(new TypeError('network down'))]);
    expect(await steerTurn(deps, input)).toBe('error');
    expect(deps.steerTurn).toHaveBeenCalledTimes(3);
    expect(added[0]?.steer).toEqual({ id: 'uuid-1', mode: 'steer', state: 'error' });
    expect(deps.sendNormally).not.toHaveBeenCalled();
  });

  it('mints a steer id without a UUID source from the time and random base-36 digits', () => {
    expect(mintSteerId({ now: () => 36 ** 3, random: () => 0.99 })).toBe('steer-1000-zzzzzzzz');
  });
});

it('names pasted files by position and MIME subtype', () => {
  expect(pastedFileName(1, 'image/png')).toBe('pasted-image-1.png');
  expect(pastedFileName(2, 'image/svg+xml')).toBe('pasted-image-2.svg');
  expect(pastedFileName(3, '')).toBe('pasted-image-3.png');
});
