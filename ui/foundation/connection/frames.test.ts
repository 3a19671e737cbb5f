import { afterEach, describe, expect, it } from 'vitest';
import { useChatStore } from '../../conversations/store/useChatStore';
import type { ChatMessage } from '../../conversations/timeline/types';
import { stripShownSegments } from './frameRules';
import { startKit, type Kit } from './testKit';

const store = () => useChatStore.getState();
const messages = (key = 'ada'): ChatMessage[] => store().agentMessages[key] ?? [];
const ofRole = (role: ChatMessage['role'], key = 'ada') => messages(key).filter((m) => m.role === role);
const thinking = (key = 'ada') => store().agentThinking[key] === true;
const warnings = (key = 'ada') => messages(key).filter((m) => m.id.startsWith('timeout_'));

afterEach(() => {
  store().setThinking('ada', false);
});

async function sent(text: string): Promise<Kit> {
  const kit = await startKit();
  await kit.controller.handleSend(text, 'ada');
  return kit;
}

describe('turn endings', () => {
  it('adds one reply for two ending frames of one turn; the second only settles thinking', async () => {
    const kit = await sent('hi');
    const ws = kit.socket('ada');
    ws.emit({ event_type: 'TurnCompleted', turn_id: 't1', channel: 'telegram', response: 'Hello there' });
    expect(ofRole('assistant')).toHaveLength(1);
    expect(thinking()).toBe(true); // another channel's ending does not settle the desktop's wait
    ws.emit({ type: 'turn_result', turn_id: 't1', response: 'Hello there' });

    const replies = ofRole('assistant');
    expect(replies).toHaveLength(1);
    expect(replies[0]).toMatchObject({ content: 'Hello there', turnId: 't1' });
    expect(thinking()).toBe(false);
  });

  it('finalises the streamed reply with the final text', async () => {
    const kit = await sent('hi');
    const ws = kit.socket('ada');
    ws.emit({ event_type: 'TextDelta', turn_id: 't1', text: 'Hel' });
    ws.emit({ event_type: 'TextDelta', turn_id: 't1', text: 'lo' });
    expect(thinking()).toBe(false);
    ws.emit({ event_type: 'TurnCompleted', turn_id: 't1', response: 'Hello!', answer: 'Hello!' });
    ws.emit({ event_type: 'TurnCompleted', turn_id: 't1', response: 'Hello!' });
    const replies = ofRole('assistant');
    expect(replies).toHaveLength(1);
    expect(replies[0]).toMatchObject({ content: 'Hello!', answer: 'Hello!', streaming: false });
  });

  it('keeps thinking after an answer and warns only once the answer is 5 minutes old', async () => {
    const kit = await sent('build it');
    kit.socket('ada').emit({ event_type: 'TurnAnswered', turn_id: 't1', response: 'Started the build.' });
    expect(ofRole('assistant')[0].content).toBe('Started the build.');
    expect(thinking()).toBe(true);

    await kit.settle(4 * 60_000);
    expect(warnings()).toHaveLength(0);
    expect(thinking()).toBe(true);

    await kit.settle(2 * 60_000);
    expect(warnings()[0].content).toBe(
      'Ada stopped responding. It may still be working, so send another message to check in.',
    );
    expect(thinking()).toBe(false);
  });

  it.each([
    ['clears thinking when nothing was sent since the answer', false, false],
    ['leaves a newer message waiting', true, true],
  ])('the late completion of an answered turn %s', async (_name, sendAgain, stillThinking) => {
    const kit = await sent('build it');
    const ws = kit.socket('ada');
    ws.emit({ event_type: 'TurnAnswered', turn_id: 't1', response: 'Started.' });
    if (sendAgain) await kit.controller.handleSend('and then?', 'ada');
    ws.emit({ event_type: 'TurnCompleted', turn_id: 't1', response: 'Started.' });
    expect(thinking()).toBe(stillThinking);
    expect(ofRole('assistant')).toHaveLength(1);
  });

  it('strips the segments shown above a mid-turn message and lowers the tool positions', async () => {
    const kit = await sent('go');
    const ws = kit.socket('ada');
    ws.emit({ event_type: 'TextDelta', turn_id: 't1', text: 'First part.' });
    store().addMidTurnUserMessage('ada', { id: 'steer-1', role: 'user', content: 'also this', timestamp: new Date() });
    ws.emit({ event_type: 'TextDelta', turn_id: 't1', text: 'Second' });
    ws.emit({ event_type: 'ToolCall', turn_id: 't1', tool_name: 'Read', tool_use_id: 'u1', tool_input: { file_path: '/a.txt' } });
    ws.emit({ type: 'turn_result', turn_id: 't1', response: 'First part.\n\nSecond part.', tool_text_at: { u1: 19 } });

    const [frozen, last] = ofRole('assistant');
    expect(frozen.frozenSegment).toBe(true);
    expect(last.content).toBe('Second part.');
    // "First part.\n\n" is 13 code points: 19 − 13 = 6, right after "Second".
    expect(last.toolCalls?.[0]).toMatchObject({ status: 'done', textAt: 6 });
  });

  it.each([
    ['cuts matching segments in order', 'One. Two. Three.', ['One.', 'Two.'], 'Three.', 10],
    ['keeps everything when a segment does not match', 'One. Three.', ['One.', 'Two.'], 'One. Three.', 0],
    ['skips empty segments and load markers', 'Hi. Rest', ['  ', 'Hi.[[load: x]]'], 'Rest', 4],
    ['matches a segment whose pieces were joined with line breaks', 'Here. First,| a | b |Next', ['Here.\n\nFirst,\n| a | b |'], 'Next', 21],
  ])('stripShownSegments %s', (_name, response, shown, text, cut) => {
    expect(stripShownSegments(response, shown)).toEqual({ text, cut });
  });
});

describe('retry notices', () => {
  it('shows the engine and attempt, and pushes the watchdog by the retry delay', async () => {
    const kit = await sent('hi');
    kit.socket('ada').emit({
      event_type: 'ModelRetrying',
      engine: 'gemini',
      attempt: 2,
      max_attempts: 5,
      delay_ms: 30_000,
    });
    expect(messages().find((m) => m.id === 'model_retry_ada')?.content).toBe(
      'Gemini is busy — retrying (attempt 2 of 5)…',
    );
    await kit.settle(61_000);
    expect(warnings()).toHaveLength(0);
    await kit.settle(30_000);
    expect(warnings()).toHaveLength(1);
    expect(messages().some((m) => m.id.startsWith('model_retry_'))).toBe(false);
  });

  it('is replaced by the next attempt and removed by the next text', async () => {
    const kit = await sent('hi');
    const ws = kit.socket('ada');
    ws.emit({ event_type: 'ModelRetrying', engine: 'codex' });
    ws.emit({ event_type: 'ModelRetrying', engine: 'claude', attempt: 3, max_attempts: 4 });
    ws.emit({ event_type: 'ModelRetrying', error: 'authentication_failed', attempt: 9, max_attempts: 9 });
    const notices = messages().filter((m) => m.id.startsWith('model_retry_'));
    expect(notices.map((m) => m.content)).toEqual(['Claude is busy — retrying (attempt 3 of 4)…']);

    ws.emit({ event_type: 'TextDelta', turn_id: 't1', text: 'Here' });
    expect(messages().some((m) => m.id.startsWith('model_retry_'))).toBe(false);
  });
});

describe('streamed text', () => {
  it('goes on one reply across batcher flushes and a retry notice, and a new turn gets its own', async () => {
    const kit = await sent('hi');
    const ws = kit.socket('ada');
    ws.emit({ event_type: 'TextDelta', turn_id: 't1', text: 'Part one.' });
    await kit.settle(50);
    ws.emit({ event_type: 'TextDelta', turn_id: 't1', text: ' still' });
    ws.emit({ event_type: 'ModelRetrying', engine: 'claude' });
    ws.emit({ event_type: 'TextDelta', turn_id: 't1', text: ' going' });
    expect(messages().some((m) => m.id.startsWith('model_retry_'))).toBe(false);
    await kit.settle(50);
    expect(ofRole('assistant').map((m) => m.streamPreview)).toEqual(['Part one. still going']);

    ws.emit({ type: 'turn_result', turn_id: 't1', response: 'Part one. still going' });
    ws.emit({ event_type: 'TextDelta', turn_id: 't2', text: 'Next turn' });
    await kit.settle(50);
    expect(ofRole('assistant').map((m) => [m.content, m.streamPreview])).toEqual([
      ['Part one. still going', undefined],
      ['', 'Next turn'],
    ]);
  });
});

describe('turn watchdog', () => {
  it('lets a running tool keep a silent turn open for 10 minutes, then warns', async () => {
    const kit = await sent('run the tests');
    kit.socket('ada').emit({ event_type: 'ToolCall', turn_id: 't1', tool_name: 'Bash', tool_use_id: 'b1', tool_input: { command: 'make' } });

    await kit.settle(70_000);
    expect(thinking()).toBe(true);
    expect(warnings()).toHaveLength(0);

    await kit.settle(10 * 60_000);
    expect(thinking()).toBe(false);
    expect(warnings()).toHaveLength(1);
  });

  it('waits for the user while a permission question is open', async () => {
    const kit = await sent('delete it');
    kit.socket('ada').emit({ event_type: 'PermissionRequest', tool_use_id: 'p1', tool_name: 'Bash', turn_id: 't1' });
    await kit.settle(30 * 60_000);
    expect(thinking()).toBe(true);
    expect(store().agentPendingPermissions.ada.p1).toMatchObject({ tool_name: 'Bash', input_summary: '', tool_input: {} });
  });
});

describe('other frames', () => {
  it('places tool calls, settles results and cancels what still runs', async () => {
    const kit = await sent('look');
    const ws = kit.socket('ada');
    ws.emit({ event_type: 'TextDelta', turn_id: 't1', text: 'Looking ⟦load: x⟧' });
    ws.emit({ event_type: 'ToolCall', turn_id: 't1', tool_name: 'Read', tool_use_id: 'r1', tool_input: { file_path: '/x/a.md' } });
    ws.emit({ event_type: 'ToolCall', turn_id: 't1', tool_name: 'Grep', tool_use_id: 'g1', parent_tool_use_id: 'task1' });
    ws.emit({ event_type: 'ToolResult', turn_id: 't1', tool_use_id: 'r1', is_error: true });
    ws.emit({ event_type: 'TurnCancelled', turn_id: 't1' });

    const [reply] = ofRole('assistant');
    expect(reply.streaming).toBe(false);
    expect(reply.content).toBe('Looking ');
    expect(reply.toolCalls).toEqual([
      expect.objectContaining({ name: 'Read', status: 'error', textAt: 8, brief: expect.objectContaining({ file: 'a.md' }) }),
      expect.objectContaining({ name: 'Grep', status: 'cancelled', parentToolUseId: 'task1' }),
    ]);
    expect(reply.toolCalls?.[1].textAt).toBeUndefined();
    expect(thinking()).toBe(false);
  });

  it.each([
    [{ event_type: 'AgentLifecycle', detail: 'Background task done: nightly report' }, 'task_', 'Background task done: nightly report', undefined],
    [{ event_type: 'AgentLifecycle', state: 'started' }, 'lifecycle_', 'Agent started', undefined],
    [{ event_type: 'ConfigReloaded', changes: ['model', 'effort'] }, 'config_', 'Config reloaded: model, effort', undefined],
    [{ event_type: 'ConfigReloaded', changes: 'x' }, 'config_', 'Config reloaded: config updated', undefined],
    [{ event_type: 'AuthFallbackEngaged' }, 'auth_fallback_', 'Subscription unavailable — continuing on your API key (token billing).', 'billing'],
    [{ event_type: 'LimitFallbackUnavailable', message: 'No key.' }, 'limit_fallback_unavailable_', 'No key.', 'warning'],
    [{ event_type: 'BridgeError' }, 'bridge_err_', 'Bridge error', 'warning'],
    [{ type: 'error', message: 'Boom' }, 'error_', 'Boom', 'warning'],
    [{ event_type: 'TurnFailed', turn_id: 't9', channel: 'desktop' }, 'error_', 'The agent couldn’t answer your last message. Send it again.', 'warning'],
  ])('%o adds the notice', async (frame, prefix, content, variant) => {
    const kit = await startKit();
    kit.socket('ada').emit(frame);
    const notice = ofRole('system').find((m) => m.id.startsWith(prefix) && !m.id.startsWith(`${prefix}unavailable`));
    expect(notice).toMatchObject({ content });
    expect(notice?.variant).toBe(variant);
  });

  it('leaves agent-wide news to the main chat', async () => {
    const kit = await startKit();
    const desk = 'ada::desk-0123456789ab';
    store().setActiveChat('ada', desk);
    await kit.settle();
    kit.socket(desk).emit({ event_type: 'AgentLifecycle', state: 'stopping' });
    kit.socket(desk).emit({ event_type: 'ConfigReloaded', changes: ['x'], session_slug: 'desk-0123456789ab' });
    expect(ofRole('system', desk).map((m) => m.content)).toEqual(['Config reloaded: x']);
  });

  it('settles a limit question when the fallback engages for that turn', async () => {
    const kit = await startKit();
    const ws = kit.socket('ada');
    ws.emit({ event_type: 'LimitFallbackRequest', request_id: 'q1', turn_id: 't1', message: 'Out of quota' });
    ws.emit({ event_type: 'LimitFallbackRequest', request_id: 'q2', turn_id: 't2' });
    expect(Object.keys(store().agentPendingLimitFallbacks.ada)).toEqual(['q1', 'q2']);
    ws.emit({ event_type: 'LimitFallbackEngaged', turn_id: 't1' });
    expect(Object.keys(store().agentPendingLimitFallbacks.ada)).toEqual(['q2']);
    expect(ofRole('system').at(-1)).toMatchObject({ content: 'Running on API key (usage limit reached).', variant: 'billing' });
  });

  it('marks steers taken or left, and a left steer waits as a turn of its own', async () => {
    const kit = await startKit();
    store().addMessageToAgent('ada', {
      id: 'u1',
      role: 'user',
      content: 'also',
      timestamp: new Date(),
      steer: { id: 's1', mode: 'steer', state: 'waiting' },
    });
    kit.socket('ada').emit({ event_type: 'TurnSteerLeft', steer_id: 's1' });
    expect(messages()[messages().length - 1].steer?.state).toBe('left');
    expect(thinking()).toBe(true);
  });
});
