import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RoomRecord } from '../../foundation/api/types';
import type { ChatMessage, ToolCall } from '../timeline/types';
import { agentFromApi } from './agentRecord';
import {
  EMPTY_MESSAGES,
  agentNotifyWithChats,
  flushStreamPreviewBatcher,
  isChatEmpty,
  messagesOf,
  peekStreamPreview,
  resetChatStore,
  roomHasUnread,
  setChatStoreEnv,
  useChatStore,
} from './useChatStore';
import { EMPTY_ROOM_TURNS } from './roomTurns';

const store = () => useChatStore.getState();
const DESK = 'desk-aaaaaaaaaaaa';

function msg(id: string, extra: Partial<ChatMessage> = {}): ChatMessage {
  return { id, role: 'assistant', content: '', timestamp: new Date(0), ...extra };
}

/** Counts store notifications while `run` executes. */
function notifications(run: () => void): number {
  let count = 0;
  const stop = useChatStore.subscribe(() => {
    count += 1;
  });
  run();
  stop();
  return count;
}

beforeEach(() => {
  resetChatStore();
  let n = 0;
  setChatStoreEnv({ randomBytes: () => new Uint8Array([0, 0, 0, 0, 0, ++n]), now: () => 1_000 });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('actions that change nothing keep the state', () => {
  it.each<[string, () => void, () => void]>([
    ['setDraft', () => store().setDraft('a', 'hi'), () => store().setDraft('a', 'hi')],
    ['setThinking', () => store().setThinking('a', true), () => store().setThinking('a', true)],
    ['clearing thinking twice', () => store().setThinking('a', false), () => store().setThinking('a', false)],
    ['setAgentEngine', () => store().setAgentEngine('a', 'codex'), () => store().setAgentEngine('a', 'codex')],
    ['setSessionGroupFolded', () => store().setSessionGroupFolded('rooms', true), () => store().setSessionGroupFolded('rooms', true)],
    ['setAppearance', () => store().setAppearance('day'), () => store().setAppearance('day')],
    ['adding a known message', () => store().addMessageToAgent('a', msg('m1')), () => store().addMessageToAgent('a', msg('m1', { content: 'other' }))],
    ['removing an absent permission', () => {}, () => store().removePermissionRequest('a', 'nope')],
    ['setAgentHidden for an unknown agent', () => {}, () => store().setAgentHidden('ghost', true)],
    ['setActiveChat with a foreign key', () => {}, () => store().setActiveChat('a', `b::${DESK}`)],
    ['noteRanModel with an unknown model', () => {}, () => store().noteRanModel('a', 'gpt-5')],
    ['setAgentOverride with nothing to remove', () => {}, () => store().setAgentOverride('a', { name: undefined })],
    ['upsertRoom with an equal record', () => store().upsertRoom({ id: 'r', goal: 'g' }), () => store().upsertRoom({ id: 'r', goal: 'g' })],
    ['clearRoomSpeakers when already empty', () => {}, () => store().clearRoomSpeakers('r')],
    ['setActiveRoom to the same room', () => store().setActiveRoom('r'), () => store().setActiveRoom('r')],
  ])('%s', (_name, prepare, repeat) => {
    prepare();
    const before = store();
    expect(notifications(repeat)).toBe(0);
    expect(store()).toBe(before);
  });

  it('selectors fall back to shared frozen lists', () => {
    expect(messagesOf(store(), 'nobody')).toBe(EMPTY_MESSAGES);
    expect(Object.isFrozen(EMPTY_MESSAGES)).toBe(true);
  });
});

describe('roster', () => {
  const row = (slug: string) => agentFromApi({ slug, status: 'running' });

  it('appends new agents to the order and keeps a valid active agent', () => {
    store().setAgentOrder(['b']);
    store().setFetchedAgents([row('a'), row('b')]);
    expect(store().agentOrder).toEqual(['b', 'a']);
    expect(store().activeAgentId).toBe('a');
    store().setActiveAgent('b');
    store().setFetchedAgents([row('c')]);
    expect(store().activeAgentId).toBe('c');
    store().setFetchedAgents([]);
    expect(store().activeAgentId).toBe('');
  });

  it('keeps the roster object when an equal list arrives', () => {
    store().setFetchedAgents([row('a')]);
    const before = store().fetchedAgents;
    expect(notifications(() => store().setFetchedAgents([row('a')]))).toBe(0);
    expect(store().fetchedAgents).toBe(before);
  });

  it('records completions as seen on activation and for agents seen the first time', () => {
    store().syncAgentNotify([{ slug: 'a', hasPendingPermission: false, completionSeq: 4, busy: false }]);
    expect(store().agentSeenCompletion).toEqual({ a: 4 });
    store().syncAgentNotify([{ slug: 'a', hasPendingPermission: false, completionSeq: 6, busy: true }]);
    expect(store().agentSeenCompletion.a).toBe(4);
    store().setActiveSessionSlug('telegram-1');
    store().setActiveAgent('a');
    expect(store().agentSeenCompletion.a).toBe(6);
    expect(store().activeSessionSlug).toBeNull();
  });

  it('switching the engine forgets that agent’s model and effort only', () => {
    store().setAgentModel('a', 'opus');
    store().setAgentEffort('a', 'high');
    store().setAgentModel('b', 'sonnet');
    store().setAgentEngine('a', 'codex');
    expect(store().agentModel).toEqual({ b: 'sonnet' });
    expect(store().agentEffort).toEqual({});
  });

  it('keeps ran models newest first, without repeats, at most 12', () => {
    for (let i = 1; i <= 14; i += 1) store().noteRanModel('a', `claude-sonnet-4-${i}`);
    store().noteRanModel('a', 'claude-sonnet-4-5');
    const list = store().agentRanModels.a;
    expect(list).toHaveLength(12);
    expect(list[0]).toBe('claude-sonnet-4-5');
    expect(list.filter((m) => m === 'claude-sonnet-4-5')).toHaveLength(1);
    store().seedRanModels('b', ['gpt-5', 'claude-opus-4-1', 'claude-opus-4-1']);
    expect(store().agentRanModels.b).toEqual(['claude-opus-4-1']);
  });

  it('merges overrides and deletes an override left empty', () => {
    store().setAgentOverride('a', { name: 'Ada', emoji: '🦉' });
    store().setAgentOverride('a', { emoji: undefined });
    expect(store().agentOverrides).toEqual({ a: { name: 'Ada' } });
    store().setAgentOverride('a', { name: undefined });
    expect(store().agentOverrides).toEqual({});
  });

  it('evicting an agent forgets its chats and revokes their object URLs', () => {
    const revoked: string[] = [];
    setChatStoreEnv({ revokeObjectUrl: (url) => void revoked.push(url), createObjectUrl: () => 'blob:staged' });
    const image = new File(['x'], 'a.png', { type: 'image/png' });
    store().addMessageToAgent('a', msg('m', { role: 'user', attachments: [{ filename: 'a.png', type: 'image/png', previewUrl: 'blob:sent' }, { filename: 'b', type: 'x', previewUrl: 'https://x' }] }));
    store().addMessageToAgent(`a::${DESK}`, msg('d'));
    store().stageFiles(`a::${DESK}`, [image, null]);
    store().addMessageToAgent('ab', msg('keep'));
    store().setAgentModel('a', 'opus');
    store().setActiveChat('a', `a::${DESK}`);
    store().evictAgent('a');
    expect(Object.keys(store().agentMessages)).toEqual(['ab']);
    expect(store().agentStaged).toEqual({});
    expect(store().activeChatByAgent).toEqual({});
    expect(store().agentModel).toEqual({});
    expect(revoked.sort()).toEqual(['blob:sent', 'blob:staged']);
  });
});

describe('chats', () => {
  it('newChat reuses an empty active chat, even one holding only a notice', () => {
    store().addMessageToAgent('a', msg('n', { role: 'system', content: 'Agent started' }));
    expect(store().newChat('a')).toBe('a');
    expect(store().activeChatByAgent).toEqual({});
  });

  it('newChat mints a desk chat when the active chat has messages', () => {
    store().addMessageToAgent('a', msg('u', { role: 'user' }));
    const key = store().newChat('a');
    expect(key).toBe('a::desk-000000000001');
    expect(store().activeChatByAgent.a).toBe(key);
    expect(isChatEmpty(store(), key)).toBe(true);
    expect(store().newChat('a')).toBe(key);
  });

  it('forgetChat refuses main chats and replaces a forgotten active desk chat', () => {
    const desk = `a::${DESK}`;
    store().addMessageToAgent(desk, msg('m'));
    store().setDraft(desk, 'draft');
    store().setActiveChat('a', desk);
    expect(store().forgetChat('a')).toBe(false);
    expect(store().forgetChat(desk)).toBe(true);
    expect(store().agentMessages[desk]).toBeUndefined();
    expect(store().agentDrafts[desk]).toBeUndefined();
    expect(store().activeChatByAgent.a).toBe('a::desk-000000000001');
  });

  it('stages files with shared counters and releases them without revoking', () => {
    const revoke = vi.fn();
    setChatStoreEnv({ revokeObjectUrl: revoke, createObjectUrl: (f) => `blob:${f.name}` });
    store().stageFiles('a', [new File(['1'], 'one.png', { type: 'image/png' })]);
    store().stageFiles('b', [new File(['2'], 'two.txt', { type: 'text/plain' }), undefined]);
    expect(store().agentStaged.a.map((f) => [f.id, f.url])).toEqual([['staged-0', 'blob:one.png']]);
    expect(store().agentStaged.b.map((f) => [f.id, f.url])).toEqual([['staged-1', undefined]]);
    store().releaseStagedFiles('a', ['staged-0']);
    store().removeStagedFile('b', 'staged-1');
    expect(store().agentStaged).toEqual({});
    expect(revoke).not.toHaveBeenCalled();
    expect(notifications(() => store().stageFiles('a', [null]))).toBe(0);
  });
});

describe('messages', () => {
  it('a user message mid-turn freezes the streaming reply and takes an early steer state', () => {
    store().addMessageToAgent('a', msg('r', { streaming: true, content: 'so far' }));
    store().addMessageToAgent('a', msg('e', { streaming: true }));
    store().setSteerState('a', 's1', 'taken');
    store().updateMessageInAgent('a', 'r', 'so far, more');
    store().addMidTurnUserMessage('a', msg('u', { role: 'user', content: 'wait', steer: { id: 's1', mode: 'steer', state: 'waiting' } }));
    const [r, e, u] = store().agentMessages.a;
    expect(r).toMatchObject({ streaming: false, frozenSegment: true, content: 'so far, more', streamingContent: 'so far, more' });
    expect(e).toMatchObject({ streaming: false, frozenSegment: true });
    expect(e).not.toHaveProperty('streamingContent');
    expect(u.steer).toEqual({ id: 's1', mode: 'steer', state: 'taken' });
  });

  it('remembers at most 50 early steer states, dropping the oldest', () => {
    for (let i = 0; i <= 50; i += 1) store().setSteerState('a', `s${i}`, 'taken');
    const steer = (id: string) => msg(id, { role: 'user', steer: { id, mode: 'queue', state: 'waiting' } });
    store().addMidTurnUserMessage('a', steer('s0'));
    store().addMidTurnUserMessage('a', steer('s1'));
    expect(store().agentMessages.a.map((m) => m.steer?.state)).toEqual(['waiting', 'taken']);
  });

  it('setSteerState updates every message carrying the steer', () => {
    store().addMessageToAgent('a', msg('u', { role: 'user', steer: { id: 's', mode: 'interrupt', state: 'waiting' } }));
    store().setSteerState('a', 's', 'left');
    expect(store().agentMessages.a[0].steer?.state).toBe('left');
  });

  it('finalising flushes pending text and places top-level calls in code units', () => {
    const calls: ToolCall[] = [
      { name: 'Read', toolUseId: 't1', status: 'done', textAt: 99 },
      { name: 'Bash', toolUseId: 't2', status: 'done', textAt: 5 },
      { name: 'Grep', toolUseId: 'c1', status: 'done', parentToolUseId: 't1', textAt: 7 },
    ];
    store().addMessageToAgent('a', msg('r', { streaming: true, toolCalls: calls, streamPreview: 'x' }));
    store().updateMessageInAgent('a', 'r', '😀 hello');
    store().finalizeMessageInAgent('a', 'r', 'hello', { t1: 2, t2: Number.NaN });
    const [r] = store().agentMessages.a;
    expect(r).toMatchObject({ content: '😀 hello', streaming: false, streamingContent: '😀 hello', answer: 'hello' });
    expect(r.timestamp.getTime()).toBe(1_000);
    expect(r.toolCalls?.map((c) => c.textAt)).toEqual([3, undefined, 7]);
    expect(r.toolCalls?.[1]).not.toHaveProperty('textAt');
  });

  it('finalising with empty content and no answer leaves both absent', () => {
    store().addMessageToAgent('a', msg('r', { streaming: true, answer: 'old' }));
    store().finalizeMessageInAgent('a', 'r', '');
    expect(store().agentMessages.a[0]).not.toHaveProperty('streamingContent');
    expect(store().agentMessages.a[0]).not.toHaveProperty('answer');
  });
});

describe('write batchers', () => {
  it('apply at most one change per 50 ms with the latest value, skipping gone chats', () => {
    vi.useFakeTimers();
    store().addMessageToAgent('a', msg('r', { streaming: true }));
    const changes = notifications(() => {
      for (let i = 1; i <= 20; i += 1) store().updateStreamPreviewInAgent('a', 'r', 'x'.repeat(i));
      store().updateStreamPreviewInAgent('gone', 'q', 'lost');
      expect(peekStreamPreview('r')).toBe('x'.repeat(20));
      vi.advanceTimersByTime(49);
      expect(store().agentMessages.a[0].streamPreview).toBeUndefined();
      vi.advanceTimersByTime(1);
    });
    expect(changes).toBe(1);
    expect(store().agentMessages.a[0].streamPreview).toBe('x'.repeat(20));
    expect(store().agentMessages.gone).toBeUndefined();
    expect(peekStreamPreview('r')).toBeUndefined();
  });

  it('join streamed pieces onto the stored preview, one change per 50 ms, across flushes', () => {
    vi.useFakeTimers();
    store().addMessageToAgent('a', msg('r', { streaming: true, streamPreview: 'Done.' }));
    const changes = notifications(() => {
      store().appendStreamPreviewInAgent('a', 'r', 'Next');
      store().appendStreamPreviewInAgent('a', 'r', ' step:');
      expect(peekStreamPreview('r')).toBe('Done.\n\nNext step:');
      store().appendStreamPreviewInAgent('a', 'r', '| a |');
      vi.advanceTimersByTime(50);
      store().appendStreamPreviewInAgent('a', 'r', '| b |');
      vi.advanceTimersByTime(50);
    });
    expect(changes).toBe(2);
    expect(store().agentMessages.a[0].streamPreview).toBe('Done.\n\nNext step:\n\n| a |\n| b |');

    // A preview changed by someone else between flushes is the one the next piece joins.
    store().updateMessages('a', (list) => [{ ...list[0], streamPreview: 'Other' }]);
    store().appendStreamPreviewInAgent('a', 'r', ' text');
    flushStreamPreviewBatcher();
    expect(store().agentMessages.a[0].streamPreview).toBe('Other text');
  });

  it('flush applies pending previews at once', () => {
    vi.useFakeTimers();
    store().addMessageToAgent('a', msg('r', { streaming: true }));
    store().updateStreamPreviewInAgent('a', 'r', 'now');
    flushStreamPreviewBatcher();
    expect(store().agentMessages.a[0].streamPreview).toBe('now');
  });
});

describe('pending questions', () => {
  const permission = (id: string) => ({
    event_type: 'PermissionRequest' as const,
    tool_use_id: id,
    tool_name: 'Bash',
    input_summary: '',
    tool_input: {},
    timestamp: new Date(0),
  });

  it('adds, replaces, removes and clears by key', () => {
    store().addPermissionRequest('a', permission('t1'));
    store().addPermissionRequest('a', { ...permission('t1'), tool_name: 'Edit' });
    store().addPermissionRequest('a', permission('t2'));
    expect(Object.values(store().agentPendingPermissions.a).map((p) => p.tool_name)).toEqual(['Edit', 'Bash']);
    store().removePermissionRequest('a', 't1');
    expect(Object.keys(store().agentPendingPermissions.a)).toEqual(['t2']);
    store().clearPermissionRequests('a');
    expect(store().agentPendingPermissions).toEqual({});
  });

  it('folds every chat, main and desk, into the attention map and keeps it when nothing differs', () => {
    const notify = { a: { hasPendingPermission: false, completionSeq: 3, busy: false } };
    const folded = agentNotifyWithChats(notify, { [`a::${DESK}`]: { t: permission('t') }, b: { t: permission('t') }, d: {} }, { [`c::${DESK}`]: true, e: true, f: false });
    expect(folded).toEqual({
      a: { hasPendingPermission: true, completionSeq: 3, busy: false },
      b: { hasPendingPermission: true, completionSeq: 0, busy: false },
      c: { hasPendingPermission: false, completionSeq: 0, busy: true },
      e: { hasPendingPermission: false, completionSeq: 0, busy: true },
    });
    const asking = { a: { hasPendingPermission: true, completionSeq: 3, busy: true } };
    expect(agentNotifyWithChats(asking, { a: { t: permission('t') } }, { a: true })).toBe(asking);
  });
});

describe('rooms', () => {
  const room = (id: string, extra: Partial<RoomRecord> = {}): RoomRecord => ({ id, kind: 'agent', status: 'open', turns_used: 0, ...extra });

  it('a closed room known before the first sync gets no tab; one arriving later gets a tab and shows unread', () => {
    store().syncRooms([room('old', { status: 'closed', turns_used: 2 }), room('open1')]);
    expect(store().roomTabs).toEqual(['open1']);
    expect(store().roomsSynced).toBe(true);
    store().syncRooms([room('old', { status: 'closed', turns_used: 2 }), room('open1'), room('late', { status: 'closed', turns_used: 4 })]);
    expect(store().roomTabs).toEqual(['open1', 'late']);
    const s = store();
    expect(roomHasUnread(s.roomActivity, s.roomSeenActivity, 'late')).toBe(true);
    expect(roomHasUnread(s.roomActivity, s.roomSeenActivity, 'old')).toBe(false);
    store().setActiveRoom('late');
    expect(roomHasUnread(store().roomActivity, store().roomSeenActivity, 'late')).toBe(false);
  });

  it('group rooms never get tabs, and an active group room that closes stops being active', () => {
    store().syncRooms([room('g', { kind: 'group' })]);
    store().setActiveRoom('g');
    expect(store().roomTabs).toEqual([]);
    expect(store().activeRoomId).toBe('g');
    store().syncRooms([room('g', { kind: 'group', status: 'closed' })]);
    expect(store().activeRoomId).toBeNull();
  });

  it('drops busy, keeps unchanged records and changes nothing on an equal list', () => {
    store().syncRooms([room('r', { busy: true, speaker: 'agent:a', turn_started_at: '2024-01-01T00:00:00Z' })]);
    expect(store().rooms.r).not.toHaveProperty('busy');
    expect(store().roomSpeakers.r).toEqual([{ speaker: 'agent:a', startedAt: '2024-01-01T00:00:00Z' }]);
    const before = store();
    expect(notifications(() => store().syncRooms([room('r', { busy: false, speaker: 'agent:a', turn_started_at: '2024-01-01T00:00:00Z' })]))).toBe(0);
    expect(store()).toBe(before);
  });

  it('closing a tab dismisses the room, forgets its live state and keeps the record', () => {
    store().syncRooms([room('r')]);
    store().setActiveRoom('r');
    store().appendRoomMessage('r', { seq: 1, sender: 'agent:a', kind: 'text', body: 'hi', at: '' });
    store().closeRoomTab('r');
    expect(store().roomTabs).toEqual([]);
    expect(store().roomDismissed).toEqual({ r: true });
    expect(store().roomTranscripts).toEqual({});
    expect(store().activeRoomId).toBeNull();
    expect(store().rooms.r).toBeDefined();
    store().syncRooms([room('r')]);
    expect(store().roomTabs).toEqual([]);
  });

  it('keeps transcripts sorted by seq without repeats', () => {
    const line = (seq: number) => ({ seq, sender: 'agent:a', kind: 'text', body: `${seq}`, at: '' });
    store().applyRoomSnapshot('r', room('r'), [line(3), line(1)]);
    store().appendRoomMessage('r', line(5));
    store().appendRoomMessage('r', line(2));
    store().appendRoomMessage('r', line(3));
    expect(store().roomTranscripts.r.map((m) => m.seq)).toEqual([1, 2, 3, 5]);
    expect(store().roomSpeakers.r).toBe(EMPTY_ROOM_TURNS);
  });

  it('builds live previews and settles the first matching running call', () => {
    store().appendRoomStreamPreview('r', 'a', 'Done.');
    store().appendRoomStreamPreview('r', 'a', 'Next');
    store().appendRoomStreamPreview('r', 'a', '');
    store().addRoomToolCall('r', 'a', { name: 'Read', status: 'running' });
    store().addRoomToolCall('r', 'a', { name: 'Read', toolUseId: 'x', status: 'running' });
    store().resolveRoomToolCall('r', 'a', { toolUseId: 'x', name: 'Read' });
    expect(store().roomLive.r.a.preview).toBe('Done.\n\nNext');
    expect(store().roomLive.r.a.toolCalls.map((c) => c.status)).toEqual(['running', 'done']);
    store().clearRoomLive('r', 'a');
    expect(store().roomLive.r).toEqual({});
    store().clearRoomLive('r');
    expect(store().roomLive).toEqual({});
  });

  it('clears limit notices of one agent and turn', () => {
    const notice = (request_id: string, agentSlug: string, turn_id?: string) => ({ request_id, agentSlug, turn_id, message: '' });
    store().addRoomLimitNotice('r', notice('1', 'a', 't1'));
    store().addRoomLimitNotice('r', notice('2', 'a', 't2'));
    store().addRoomLimitNotice('r', notice('3', 'a'));
    store().addRoomLimitNotice('r', notice('4', 'b', 't1'));
    store().clearRoomLimitNoticesForTurn('r', 'a', 't1');
    expect(Object.keys(store().roomLimitNotices.r)).toEqual(['2', '4']);
  });
});
