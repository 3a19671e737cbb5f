import { describe, expect, it, vi } from 'vitest';
import { useChatStore } from '../../conversations/store/useChatStore';
import type { ChatMessage } from '../../conversations/timeline/types';
import type { HistoryMessage } from '../api/types';
import { hiddenGreetingText, pendingGreetings } from './helpers';
import { reloadKit, row, startKit, type Kit } from './testKit';

const store = () => useChatStore.getState();
const messages = (key = 'ada'): ChatMessage[] => store().agentMessages[key] ?? [];
const texts = (key = 'ada') => messages(key).map((m) => `${m.role}: ${m.content}`);

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

describe('roster and poll', () => {
  it('loads the roster, connects the active agent and says so in its chat', async () => {
    const kit = await startKit([row('ada'), row('bob', { status: 'stopped' })]);
    expect(store().fetchedAgents.map((a) => [a.id, a.name])).toEqual([
      ['ada', 'Ada'],
      ['bob', 'Bob'],
    ]);
    expect(kit.controller.getView().connected).toEqual({ ada: true });
    expect(texts()).toEqual(['system: Connected']);
  });

  it.each([
    ['lists the agents itself', undefined, 2],
    ['starts from the agents the gate handed over', [row('ada'), row('bob')], 1],
  ])('the roster at mount %s', async (_name, startRows, lists) => {
    const kit = await startKit([row('ada'), row('bob')], { startRows });
    // Besides the roster's own read, the poll round at mount lists the agents too.
    expect(kit.api.listAgents).toHaveBeenCalledTimes(lists);
    expect(store().fetchedAgents.map((a) => [a.id, a.name])).toEqual([
      ['ada', 'Ada'],
      ['bob', 'Bob'],
    ]);
    expect(kit.controller.getView().connected).toEqual({ ada: true });
  });

  it('removes an agent that vanished, but not one this page created during the round', async () => {
    const kit = await startKit([row('ada'), row('bob')]);
    const answer = deferred<ReturnType<typeof row>[]>();
    kit.api.listAgents.mockReturnValueOnce(answer.promise);
    const round = kit.controller.pollRound();

    kit.createAndStartAgent.mockResolvedValue({ slug: 'cyd', directory: '/w/cyd', started: true });
    await kit.controller.handleCreateAgent({ name: 'Cyd', emoji: '', identity: '' });
    expect(store().activeAgentId).toBe('cyd');

    // The service listed cyd already when it answered; bob is gone.
    answer.resolve([row('ada'), row('cyd')]);
    await round;
    expect(store().fetchedAgents.map((a) => a.id)).toEqual(['ada', 'cyd']);
    expect(store().agentOrder).toEqual(['ada', 'cyd']);

    // And a round that started before cyd existed, answered without it, leaves it alone.
    const late = deferred<ReturnType<typeof row>[]>();
    kit.api.listAgents.mockReturnValueOnce(late.promise);
    store().setFetchedAgents(store().fetchedAgents.filter((a) => a.id !== 'cyd'));
    const round2 = kit.controller.pollRound();
    await kit.controller.handleCreateAgent({ name: 'Cyd', emoji: '', identity: '' });
    late.resolve([row('ada')]);
    await round2;
    expect(store().fetchedAgents.map((a) => a.id)).toEqual(['ada', 'cyd']);
  });

  it('does not bring back an agent deleted while the round was under way', async () => {
    const kit = await startKit([row('ada'), row('bob')]);
    const answer = deferred<ReturnType<typeof row>[]>();
    kit.api.listAgents.mockReturnValueOnce(answer.promise);
    store().setFetchedAgents(store().fetchedAgents.filter((a) => a.id !== 'bob'));
    const round = kit.controller.pollRound();
    await kit.controller.handleDeleteAgent('bob');
    answer.resolve([row('ada'), row('bob')]);
    await round;
    expect(store().fetchedAgents.map((a) => a.id)).toEqual(['ada']);
  });

  it.each([
    ['while the agent list was read', false],
    ['while a newcomer was read', true],
  ])('a round leaves no trace of an agent deleted %s', async (_name, duringNewcomer) => {
    const kit = await startKit([row('ada'), row('bob')]);
    const listed = [row('ada'), row('bob', { engine: 'codex', completion_seq: 3 }), row('cyd')];
    const answer = deferred<ReturnType<typeof row>[]>();
    const config = deferred<{ name: string }>();
    kit.api.listAgents.mockReturnValueOnce(answer.promise);
    if (duringNewcomer) kit.api.getAgentConfig.mockReturnValueOnce(config.promise);
    const round = kit.controller.pollRound();
    if (!duringNewcomer) await kit.controller.handleDeleteAgent('bob');
    answer.resolve(listed);
    await kit.settle();
    if (duringNewcomer) {
      await kit.controller.handleDeleteAgent('bob');
      config.resolve({ name: 'Cyd' });
    }
    await round;

    expect(store().fetchedAgents.map((a) => a.id)).toEqual(['ada', 'cyd']);
    expect(store().agentEngine).not.toHaveProperty('bob');
    expect(store().agentNotify).not.toHaveProperty('bob');
    expect(store().agentSeenCompletion).not.toHaveProperty('bob');
    expect(kit.controller.getView().statuses).not.toHaveProperty('bob');
  });

  it('hands status, attention and sign-in state on from each round', async () => {
    const kit = await startKit([row('ada')]);
    kit.api.listAgents.mockResolvedValue([
      row('ada', { status: 'crashed', restart_count: 2, engine: 'gemini', has_pending_permission: true, completion_seq: 4 }),
    ]);
    kit.api.getAuthState.mockResolvedValue({ auth_state: 'signed_out', message: 'Log in again.' });
    kit.api.getAgentConfig.mockResolvedValue({ name: 'Ada', enabled: 'false' });
    await kit.settle(3000);

    const view = kit.controller.getView();
    expect(view.statuses.ada).toEqual({ status: 'crashed', supervisor: 'ok', restartCount: 2 });
    expect(view).toMatchObject({ authSignedOut: true, authMessage: 'Log in again.', enabled: false });
    expect(store().agentEngine.ada).toBe('gemini');
    expect(store().agentNotify.ada).toEqual({ hasPendingPermission: true, completionSeq: 4, busy: false });
    expect(store().fetchedAgents[0].status).toBe('crashed');
    expect(kit.deployment.update).toHaveBeenCalledWith({ auth_state: 'signed_out', message: 'Log in again.' });
  });

  it('counts what the agent on screen finished as seen, but not while a room covers its chat', async () => {
    const kit = await startKit([row('ada', { completion_seq: 1 }), row('bob', { completion_seq: 1 })]);
    await kit.settle(0);
    kit.api.listAgents.mockResolvedValue([row('ada', { completion_seq: 2 }), row('bob', { completion_seq: 5 })]);
    await kit.settle(3000);
    expect(store().agentSeenCompletion).toEqual({ ada: 2, bob: 1 });

    store().setActiveRoom('room-1');
    kit.api.listAgents.mockResolvedValue([row('ada', { completion_seq: 3 }), row('bob', { completion_seq: 5 })]);
    await kit.settle(3000);
    expect(store().agentSeenCompletion.ada).toBe(2);
  });

  it('reloads the page when the last agent goes', async () => {
    const kit = await startKit([row('ada')]);
    kit.api.listAgents.mockResolvedValue([]);
    await kit.settle(3000);
    expect(kit.reloadPage).toHaveBeenCalledOnce();
  });
});

describe('sending', () => {
  it('adds the message, waits and sends it on the socket', async () => {
    const kit = await startKit();
    await kit.controller.handleSend('  hello  ', 'ada', [{ filename: 'a.png', filepath: 'inbox-a.png', type: 'image/png' }]);
    expect(messages().at(-1)).toMatchObject({ role: 'user', content: 'hello', attachments: [{ filename: 'a.png' }] });
    expect(store().agentThinking.ada).toBe(true);
    expect(kit.socket('ada').sent).toEqual([
      { message: 'hello', sessionSlug: undefined, attachments: [{ inbox: 'inbox-a.png', filename: 'a.png', mime_type: 'image/png' }] },
    ]);
    expect(kit.controller.getView().attentionScrollCounter).toBeGreaterThan(0);
  });

  it('connects a desk chat first, but only logs for a main chat that is down', async () => {
    const kit = await startKit();
    const desk = 'ada::desk-00000000000a';
    await kit.controller.handleSend('to the desk', 'ada', undefined, desk);
    expect(kit.socket(desk).sent[0]).toMatchObject({ message: 'to the desk', sessionSlug: 'desk-00000000000a' });

    kit.socket('ada').drop('network');
    await kit.controller.handleSend('lost', 'ada');
    expect(kit.socket('ada').sent).toEqual([]);
    expect(kit.log.warn).toHaveBeenCalledWith('[useTolveConnection] handleSend: agent not connected');
    expect(texts()).toContain('system: Disconnected: network. Reconnecting…');
  });

  it.each([
    ['/verbose', 'verbose', false, 'Work groups off'],
    ['/STREAMING', 'streaming', false, 'Live text off'],
  ] as const)('%s toggles a preference and says so', async (command, field, value, line) => {
    const kit = await startKit();
    await kit.controller.handleSend(command, 'ada');
    expect(store()[field]).toBe(value);
    expect(texts().slice(-2)).toEqual([`user: ${command.toLowerCase()}`, `system: ${line}`]);
    expect(kit.socket('ada').sent).toEqual([]);
  });

  it('/new starts a fresh chat of the agent and connects it', async () => {
    const kit = await startKit();
    await kit.controller.handleSend('first', 'ada');
    await kit.controller.handleSend('/new', 'ada');
    await kit.settle();
    const key = store().activeChatByAgent.ada;
    expect(key).toMatch(/^ada::desk-[0-9a-f]{12}$/);
    expect(kit.socket(key).connected).toBe(true);
    expect(kit.socket('ada').sent.map((s) => s.message)).toEqual(['first']);
  });

  it.each([
    ['an OpenRouter installation', { authMode: 'openrouter' }, undefined],
    ['a Gemini agent', {}, 'gemini'],
  ])('/login for %s opens the providers settings', async (_name, deployment, engine) => {
    const kit = await startKit();
    Object.assign(kit.deployment, deployment);
    if (engine) store().setAgentEngine('ada', engine);
    await kit.controller.handleSend('/login', 'ada');
    expect(store().settingsOpen).toBe(true);
    expect(store().settingsIntent).toEqual({ tab: 'providers' });
    expect(kit.api.claudeLogin).not.toHaveBeenCalled();
  });

  it.each([
    [{ ok: true }, 'Signed in to Claude. Your next message will go through.', null],
    [{ ok: false }, 'Claude sign in did not complete. Type /login to try again.', 'Sign in failed. Please try again.'],
  ])('/login runs the desktop Claude sign-in (%o)', async (result, line, authMessage) => {
    const kit = await startKit();
    kit.api.claudeLogin.mockResolvedValue(result);
    await kit.controller.handleSend('/login', 'ada');
    expect(texts().slice(-3)).toEqual([
      'user: /login',
      'system: Opening your browser to sign in to Claude. Waiting for sign in (up to 2 min)…',
      `system: ${line}`,
    ]);
    expect(kit.controller.getView()).toMatchObject({ signingIn: false, authMessage });
  });

  it.each([
    ['the connection dropped', false, (kit: Kit) => kit.socket('ada').drop('network')],
    ['the socket was replaced by one still opening', false, (kit: Kit) => {
      kit.setAutoOpen(false);
      void kit.controller.handleStartAgent('ada', async () => {});
    }],
    ['the socket was replaced by an open one', true, (kit: Kit) => {
      void kit.controller.handleStartAgent('ada', async () => {});
    }],
  ] as const)('a send waiting for a session restart while %s: sent %s', async (_name, reaches, meanwhile) => {
    const kit = await startKit();
    const restart = deferred<void>();
    kit.api.restartSession.mockReturnValueOnce(restart.promise);
    kit.controller.clearChat();
    const sending = kit.controller.handleSend('are you there?', 'ada');
    await kit.settle();
    meanwhile(kit);
    await kit.settle();
    restart.resolve();

    expect(await sending).toBe(reaches);
    expect(kit.sockets.flatMap((s) => s.sent.map((f) => f.message))).toEqual(reaches ? ['are you there?'] : []);
    expect(messages().some((m) => m.role === 'user' && m.content === 'are you there?')).toBe(true);
    if (reaches) return;
    expect(messages().at(-1)).toMatchObject({
      content: 'Failed to send: the connection to the agent dropped. Send it again once it’s back.',
      variant: 'warning',
    });
    expect(store().agentThinking.ada).toBeUndefined();
    await kit.settle(61_000);
    expect(messages().some((m) => m.id.startsWith('timeout_'))).toBe(false);
  });

  it('reports a send that throws and stops waiting', async () => {
    const kit = await startKit();
    kit.socket('ada').send = () => {
      throw new Error('socket closed');
    };
    await kit.controller.handleSend('hi', 'ada');
    expect(texts().at(-1)).toBe('system: Failed to send: socket closed');
    expect(store().agentThinking.ada).toBeUndefined();
  });
});

describe('stop, new session and recovery', () => {
  it('stops the turn, keeps what streamed and hands the text back', async () => {
    const kit = await startKit();
    await kit.controller.handleSend('write a poem', 'ada');
    kit.socket('ada').emit({ event_type: 'TextDelta', turn_id: 't7', text: 'Roses are' });
    kit.controller.handleStop();

    expect(kit.api.cancelTurn).toHaveBeenCalledWith('ada', { turnId: 't7', sessionSlug: 'main' });
    const reply = messages().find((m) => m.role === 'assistant');
    expect(reply).toMatchObject({ content: 'Roses are', streaming: false });
    expect(texts().at(-1)).toBe('system: Generation stopped — message restored to input.');
    expect(store().agentDrafts.ada).toBe('write a poem');
    expect(kit.controller.getView().restoreText).toBe('write a poem');
    expect(store().agentThinking.ada).toBeUndefined();
    kit.controller.handleRestoreConsumed();
    expect(kit.controller.getView().restoreText).toBeNull();
  });

  it('clears the chat, restarts the session and retries a failed restart before the next send', async () => {
    const kit = await startKit();
    kit.api.restartSession.mockRejectedValueOnce(new Error('busy'));
    kit.controller.clearChat();
    expect(texts()).toEqual(['system: New session started — previous context cleared']);
    await kit.settle();
    await kit.controller.handleSend('again', 'ada');
    expect(kit.api.restartSession).toHaveBeenCalledTimes(2);
    expect(kit.socket('ada').sent.map((s) => s.message)).toEqual(['again']);
  });

  it('after a reconnect applies the turn that ended meanwhile, and closes stale bubbles', async () => {
    const kit = await startKit();
    await kit.controller.handleSend('hi', 'ada');
    const ws = kit.socket('ada');
    ws.emit({ event_type: 'TextDelta', turn_id: 't1', text: 'Hal' });
    store().setThinking('ada', true);
    ws.drop('network');
    kit.api.getLatestTurn.mockResolvedValue({ turn_id: 't1', result: { response: 'Hallo!', conversation_id: 'c1' } });
    ws.reconnect();
    await kit.settle();

    const replies = messages().filter((m) => m.role === 'assistant');
    expect(replies).toEqual([expect.objectContaining({ content: 'Hallo!', streaming: false })]);
    expect(store().agentThinking.ada).toBeUndefined();
    expect(texts().at(-1)).toBe('system: Reconnected');
  });

  it('greets a new agent once, when its main chat connects', async () => {
    const kit = await startKit([row('ada')]);
    kit.createAndStartAgent.mockResolvedValue({ slug: 'eve', directory: '', started: true });
    await kit.controller.handleCreateAgent({ name: 'Eve', emoji: '', identity: '' });
    await kit.settle();
    const sent = kit.socket('eve').sent;
    expect(sent).toHaveLength(1);
    expect(sent[0].message).toContain('BCP-47 locale: en-GB');
    expect(pendingGreetings.has('eve')).toBe(false);
    expect(messages('eve').some((m) => m.role === 'user')).toBe(false);
    expect(store().agentThinking.eve).toBe(true);
  });
});

describe('agent actions', () => {
  it('an emergency stop disables the agent and closes its sockets; re-enable starts it again', async () => {
    const kit = await startKit();
    const first = kit.socket('ada');
    await kit.controller.handleEmergencyStop('ada');
    expect(first.closed).toBe(true);
    expect(kit.controller.getView()).toMatchObject({
      disabled: { ada: true },
      notRunning: { ada: true },
      connected: {},
      statuses: { ada: { status: 'stopped', supervisor: 'ok', restartCount: 0 } },
    });

    await kit.controller.handleReEnable('ada');
    expect(kit.api.enableAgent).toHaveBeenCalledWith('ada');
    expect(kit.socket('ada')).not.toBe(first);
    expect(kit.controller.getView()).toMatchObject({ disabled: {}, connected: { ada: true } });
  });

  it('passes a refused start or re-enable to the caller; a refused re-enable leaves the agent disabled', async () => {
    const kit = await startKit();
    await kit.controller.handleEmergencyStop('ada');
    kit.api.enableAgent.mockRejectedValueOnce(new Error('409: folder missing'));
    await expect(kit.controller.handleReEnable('ada')).rejects.toThrow('409: folder missing');
    expect(kit.controller.getView()).toMatchObject({ disabled: { ada: true }, notRunning: { ada: true } });

    kit.api.startAgent.mockRejectedValueOnce(new Error('409: config'));
    await expect(kit.controller.handleStartAgent('ada')).rejects.toThrow('409: config');
  });

  it('passes a refused emergency stop to the caller and changes nothing', async () => {
    const kit = await startKit();
    kit.api.disableAgent.mockRejectedValue(new Error('409: busy'));
    await expect(kit.controller.handleEmergencyStop('ada')).rejects.toThrow('409: busy');
    expect(kit.controller.getView().disabled).toEqual({});
  });

  it('deleting a desk chat forgets it, and its late frames change nothing', async () => {
    const kit = await startKit();
    const key = 'ada::desk-00000000000b';
    store().setActiveChat('ada', key);
    await kit.settle();
    const ws = kit.socket(key);
    await kit.controller.deleteChat('ada', { id: 'chat-b', live: true, session_slug: 'desk-00000000000b' });
    expect(kit.api.deleteChat).toHaveBeenCalledWith('ada', 'chat-b');
    expect(ws.closed).toBe(true);
    ws.emit({ event_type: 'TextDelta', text: 'late' });
    expect(store().agentMessages[key]).toBeUndefined();
    expect(store().activeChatByAgent.ada).not.toBe(key);
  });

  it('a not-running socket comes back once the poll sees the agent running', async () => {
    const kit = await startKit([row('ada', { status: 'stopped' })]);
    // A start whose connect the service refuses: the agent is not running after all.
    kit.setAutoOpen(false);
    const start = kit.controller.handleStartAgent('ada', vi.fn(async () => {}));
    await kit.settle();
    kit.socket('ada').refuseNotRunning();
    await start;
    expect(kit.controller.getView()).toMatchObject({ notRunning: { ada: true }, connecting: {} });

    kit.setAutoOpen(true);

    kit.api.listAgents.mockResolvedValue([row('ada', { status: 'running' })]);
    await kit.settle(3000);
    expect(kit.controller.getView()).toMatchObject({ connected: { ada: true }, notRunning: {} });
  });
});

describe('history from the service', () => {
  const MAIN_ROW = { id: 'main', live: true, session_slug: 'main', conversation_id: 'conv-1', running: null };

  /** The service's conversation of `turns` questions and answers, paged as the service pages it. */
  function conversation(turns: number, hidden = false) {
    const entries: HistoryMessage[] = [];
    if (hidden) entries.push({ seq: 0, role: 'user', content: hiddenGreetingText('en-GB') }, { seq: 0, role: 'assistant', content: 'Hi, I’m Ada!' });
    for (let i = 1; i <= turns; i += 1) {
      entries.push({ seq: 0, role: 'user', content: `question ${i}` }, { seq: 0, role: 'assistant', content: `answer ${i}` });
    }
    entries.forEach((e, i) => Object.assign(e, { seq: i + 1, message_id: `m${i + 1}`, created_at: new Date(1_600_000_000_000 + i * 1000).toISOString() }));
    return async (_slug: string, _conversation: string, q: { beforeSeq?: number; latest?: boolean; limit?: number } = {}) => {
      const before = entries.filter((e) => q.beforeSeq === undefined || e.seq < q.beforeSeq);
      return q.limit === undefined ? before : q.latest ? before.slice(-q.limit) : before.slice(0, q.limit);
    };
  }

  const talk = () => messages().filter((m) => m.role !== 'system').map((m) => m.content);
  const questions = (from: number, to: number) =>
    Array.from({ length: to - from + 1 }, (_, i) => [`question ${from + i}`, `answer ${from + i}`]).flat();

  it('a chat with nothing stored shows the newest page, and older pages as they are asked for', async () => {
    const kit = await startKit([row('ada')], {
      prepare: (api) => {
        api.listChats.mockResolvedValue([MAIN_ROW]);
        api.getHistory.mockImplementation(conversation(120));
      },
    });
    await kit.settle();
    expect(talk()).toEqual(questions(71, 120));
    expect(texts().at(-1)).toBe('system: Connected');
    expect(kit.controller.getView().history.ada).toEqual({ hasOlder: true, loading: false, error: null });

    const older = kit.controller.loadOlderHistory('ada');
    expect(kit.controller.getView().history.ada.loading).toBe(true);
    await older;
    expect(talk()).toEqual(questions(21, 120));
    await kit.controller.loadOlderHistory('ada');
    expect(talk()).toEqual(questions(1, 120));
    expect(kit.controller.getView().history.ada).toEqual({ hasOlder: false, loading: false, error: null });
    expect(kit.api.getHistory).toHaveBeenLastCalledWith('ada', 'conv-1', { beforeSeq: 41, latest: true, limit: 100, includeTools: true });
  });

  it('a stored copy cut short gains what the service holds before it, once; the hidden greeting stays hidden', async () => {
    const first = await startKit([row('ada')], { stored: true });
    for (const i of [4, 5]) {
      store().addMessageToAgent('ada', { id: `u${i}`, role: 'user', content: `question ${i}`, timestamp: new Date() });
      store().addMessageToAgent('ada', { id: `a${i}`, role: 'assistant', content: `answer ${i}`, timestamp: new Date() });
    }
    const second = await reloadKit(first, [row('ada')], (api) => {
      api.listChats.mockResolvedValue([MAIN_ROW]);
      api.getHistory.mockImplementation(conversation(5, true));
    });
    await second.settle();
    expect(talk()).toEqual(['Hi, I’m Ada!', ...questions(1, 5)]);
    expect(second.controller.getView().history.ada.hasOlder).toBe(false);
  });

  it('a failed read is tried again on the next connect, and a failed older page says why', async () => {
    const kit = await startKit([row('ada')], {
      prepare: (api) => {
        api.listChats.mockResolvedValue([MAIN_ROW]);
        api.getHistory.mockRejectedValueOnce(new Error('busy')).mockImplementation(conversation(60));
      },
    });
    await kit.settle();
    expect(talk()).toEqual([]);
    expect(kit.log.warn).toHaveBeenCalledWith('[useTolveConnection] loading the history of ada failed:', expect.any(Error));
    kit.socket('ada').drop('network');
    kit.socket('ada').reconnect();
    await kit.settle();
    expect(talk()).toEqual(questions(11, 60));

    kit.api.getHistory.mockRejectedValueOnce(new Error('Service unavailable'));
    await kit.controller.loadOlderHistory('ada');
    expect(kit.controller.getView().history.ada).toEqual({ hasOlder: true, loading: false, error: 'Service unavailable' });
    await kit.controller.loadOlderHistory('ada');
    expect(talk()).toEqual(questions(1, 60));
  });
});
