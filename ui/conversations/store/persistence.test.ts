import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../timeline/types';
import { CHAT_STORE_KEY, fitChatState, partializeChatState, type PersistedChatState } from './persistence';
import {
  clearPersistedState,
  flushStreamPreviewBatcher,
  initialChatData,
  resetChatStore,
  saveWithLiveText,
  useChatStore,
} from './useChatStore';

const DESK_A = 'a::desk-aaaaaaaaaaaa';
const DESK_B = 'a::desk-bbbbbbbbbbbb';
const store = () => useChatStore.getState();

function msg(id: string, extra: Partial<ChatMessage> = {}): ChatMessage {
  return { id, role: 'assistant', content: `text ${id}`, timestamp: new Date(Date.UTC(2024, 0, 1)), ...extra };
}

const many = (prefix: string, n: number, extra: (i: number) => Partial<ChatMessage> = () => ({})) =>
  Array.from({ length: n }, (_, i) => msg(`${prefix}${i}`, extra(i)));

function stored(): { state: PersistedChatState; version: number } {
  return JSON.parse(localStorage.getItem(CHAT_STORE_KEY) as string);
}

async function hydrateFrom(value: unknown): Promise<void> {
  localStorage.setItem(CHAT_STORE_KEY, JSON.stringify(value));
  await useChatStore.persist.rehydrate();
}

beforeEach(() => {
  resetChatStore();
});

describe('what is written', () => {
  it('keeps kept chats only, their last 200 messages, without transient fields', () => {
    const data = initialChatData();
    data.activeChatByAgent = { a: DESK_A };
    data.agentMessages = {
      a: many('m', 205),
      [DESK_A]: [
        msg('x', {
          streamPreview: 'p',
          streamingContent: 'c',
          answer: 'ans',
          attachments: [{ filename: 'f.png', type: 'image/png', previewUrl: 'blob:1' }],
          toolCalls: [{ name: 'Read', status: 'done', input: { file_path: 'a' }, startedAt: 1, endedAt: 2, textAt: 0 }],
        }),
      ],
      [DESK_B]: [msg('forgotten')],
    };
    data.agentDrafts = { a: 'hi', [DESK_B]: 'lost' };
    data.rooms = { r: { id: 'r' } };
    const written = partializeChatState(data);
    expect(Object.keys(written.agentMessages).sort()).toEqual(['a', DESK_A]);
    expect(written.agentMessages.a).toHaveLength(200);
    expect(written.agentMessages.a[0].id).toBe('m5');
    expect(written.agentMessages[DESK_A][0]).toEqual({
      id: 'x',
      role: 'assistant',
      content: 'text x',
      timestamp: data.agentMessages[DESK_A][0].timestamp,
      attachments: [{ filename: 'f.png', type: 'image/png' }],
      toolCalls: [{ name: 'Read', status: 'done', textAt: 0 }],
    });
    expect(written.agentDrafts).toEqual({ a: 'hi' });
    expect(written).not.toHaveProperty('rooms');
    expect(written).not.toHaveProperty('fetchedAgents');
  });

  it('leaves out the notices about this page’s connection', () => {
    const notice = (id: string, content: string): ChatMessage => ({ ...msg(id), role: 'system', content });
    const written = partializeChatState({
      ...initialChatData(),
      agentMessages: {
        a: [
          notice('connected_1_a', 'Connected'),
          msg('m1'),
          notice('disconnected_2_b', 'Disconnected: code 1006. Reconnecting…'),
          notice('reconnected_3_c', 'Reconnected'),
          notice('stopped_4_d', 'Generation stopped — message restored to input.'),
        ],
      },
    });
    expect(written.agentMessages.a.map((m) => m.id)).toEqual(['m1', 'stopped_4_d']);
  });

  it('the fit rule drops the oldest messages of the largest chat first', () => {
    const state = partializeChatState({
      ...initialChatData(),
      agentMessages: { big: many('b', 10, () => ({ content: 'x'.repeat(100) })), small: many('s', 3) },
    });
    const cost = JSON.stringify(state.agentMessages.big[0]).length + 1;
    const used = JSON.stringify(state).length;
    const fitted = fitChatState(state, used - 3 * cost + 1, used);
    expect(fitted.agentMessages.big.map((m) => m.id)).toEqual(['b3', 'b4', 'b5', 'b6', 'b7', 'b8', 'b9']);
    expect(fitted.agentMessages.small).toBe(state.agentMessages.small);
  });
});

describe('the store in storage', () => {
  it('writes nothing before the stored copy has been read', () => {
    localStorage.setItem(CHAT_STORE_KEY, '{"state":{"agentDrafts":{"a":"keep me"}},"version":1}');
    store().setDraft('a', 'early');
    expect(stored().state.agentDrafts).toEqual({ a: 'keep me' });
  });

  it('repairs a stored copy on hydration', async () => {
    await hydrateFrom({
      version: 1,
      state: {
        agentMessages: {
          a: many('m', 150, (i) => ({
            streaming: i < 140 ? undefined : false,
            streamPreview: 'p',
            answer: 'x',
            streamingStartTime: '2024-01-01T00:00:00.000Z' as unknown as Date,
            steer: i === 149 ? { id: 's', mode: 'steer', state: 'waiting' } : i === 148 ? { id: 't', mode: 'queue', state: 'taken' } : undefined,
          })),
          broken: 'not a list',
        },
        activeChatByAgent: { a: DESK_A, b: `a::desk-cccccccccccc`, c: 'c::telegram', d: 'd', e: 5 },
        agentOrder: 'nope',
        settingsLastTab: 3,
        devMode: 'yes',
        verbose: 'yes',
        streaming: false,
        appearance: 'neon',
        sessionGroupFolded: { rooms: true, telegram: 'x', bogus: true },
        activeSessionSlug: 'telegram-1',
        roomTabs: ['r'],
        roomsSynced: true,
        setDraft: 42,
      },
    });
    const s = store();
    const list = s.agentMessages.a;
    expect(list).toHaveLength(100);
    expect(list[0].id).toBe('m50');
    expect(list.every((m) => m.streaming === false && !('streamPreview' in m) && !('answer' in m))).toBe(true);
    expect(list[0].timestamp).toBeInstanceOf(Date);
    expect(list[0].timestamp.getTime()).toBe(Date.UTC(2024, 0, 1));
    expect(list[0].streamingStartTime).toBeInstanceOf(Date);
    expect(list[99].steer).toBeUndefined();
    expect(list[98].steer?.state).toBe('taken');
    expect(s.agentMessages).not.toHaveProperty('broken');
    expect(s.activeChatByAgent).toEqual({ a: DESK_A, d: 'd' });
    expect(s.agentOrder).toEqual([]);
    expect(s.settingsLastTab).toBe('providers');
    expect(s.devMode).toBe(false);
    expect(s.verbose).toBe(true);
    expect(s.streaming).toBe(false);
    expect(s.appearance).toBe('system');
    expect(s.sessionGroupFolded).toEqual({ rooms: true });
    expect(s.activeSessionSlug).toBeNull();
    expect(s.roomTabs).toEqual([]);
    expect(s.roomsSynced).toBe(false);
    expect(typeof s.setDraft).toBe('function');
  });

  it('migrates an older copy and writes it back at once', async () => {
    await hydrateFrom({ version: 0, state: { verbose: false, streaming: false, agentDrafts: { a: 'hi' } } });
    expect(store().verbose).toBe(true);
    expect(store().streaming).toBe(true);
    expect(stored()).toMatchObject({ version: 1, state: { verbose: true, streaming: true, agentDrafts: { a: 'hi' } } });
  });

  it('rewrites the copy only when a persisted field changes', async () => {
    await useChatStore.persist.rehydrate();
    store().setDraft('a', 'first');
    const write = vi.spyOn(Storage.prototype, 'setItem');
    store().setThinking('a', true);
    store().setSettingsOpen(true);
    expect(write).not.toHaveBeenCalled();
    store().setDraft('a', 'hello');
    expect(write).toHaveBeenCalledTimes(1);
    expect(stored().state.agentDrafts).toEqual({ a: 'hello' });
  });

  it('writes nothing while only the live text of a streaming reply changes', async () => {
    await useChatStore.persist.rehydrate();
    store().addMessageToAgent('a', msg('r', { content: '', streaming: true }));
    const write = vi.spyOn(Storage.prototype, 'setItem');
    for (const piece of ['Hello', ' there', ', how are', ' you?']) {
      store().appendStreamPreviewInAgent('a', 'r', piece);
      flushStreamPreviewBatcher();
    }
    expect(store().agentMessages.a[0].streamPreview).toBe('Hello there, how are you?');
    expect(write).not.toHaveBeenCalled();
    store().finalizeMessageInAgent('a', 'r');
    expect(write).toHaveBeenCalledTimes(1);
  });

  it('writes the live text of streaming replies when asked as the page leaves, and a reload keeps them streaming', async () => {
    await useChatStore.persist.rehydrate();
    store().addMessageToAgent('a', msg('r', { content: '', streaming: true, turnId: 't1' }));
    store().addMessageToAgent('a', { ...msg('connected_1_x'), role: 'system', content: 'Connected' });
    store().appendStreamPreviewInAgent('a', 'r', 'Half a sentence');
    saveWithLiveText();
    expect(stored().state.agentMessages.a).toEqual([expect.objectContaining({ id: 'r', streaming: true, streamPreview: 'Half a sentence' })]);

    await hydrateFrom(stored());
    expect(store().agentMessages.a).toEqual([
      expect.objectContaining({ id: 'r', streaming: true, streamPreview: 'Half a sentence', turnId: 't1' }),
    ]);
  });

  it('a store too large for its limit loses the oldest messages of its largest chat', async () => {
    await useChatStore.persist.rehydrate();
    useChatStore.setState({
      agentMessages: {
        a: many('a', 200, () => ({ content: 'x'.repeat(5_000) })),
        b: many('b', 200, () => ({ content: 'y'.repeat(3_000) })),
      },
    });
    const text = localStorage.getItem(CHAT_STORE_KEY) as string;
    expect(text.length).toBeLessThanOrEqual(1_500_000);
    const { state } = stored();
    expect(state.agentMessages.b).toHaveLength(200);
    expect(state.agentMessages.a.length).toBeLessThan(200);
    expect(state.agentMessages.a.at(-1)?.id).toBe('a199');
  });

  it('after clearing, the copy is gone and nothing is written again', async () => {
    await useChatStore.persist.rehydrate();
    store().setDraft('a', 'one');
    expect(localStorage.getItem(CHAT_STORE_KEY)).not.toBeNull();
    clearPersistedState();
    expect(localStorage.getItem(CHAT_STORE_KEY)).toBeNull();
    store().setDraft('a', 'two');
    expect(localStorage.getItem(CHAT_STORE_KEY)).toBeNull();
  });
});
