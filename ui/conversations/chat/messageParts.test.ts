import { describe, expect, it } from 'vitest';
import { briefOf } from '../timeline/tools';
import type { ChatMessage, ToolCall } from '../timeline/types';
import { messageParts, type PartOptions } from './messageParts';
import { isSilentReply } from './silentReply';

const call = (name: string, id: string, input: Record<string, unknown>, extra: Partial<ToolCall> = {}): ToolCall => ({
  name,
  toolUseId: id,
  status: 'done',
  input,
  brief: briefOf(name, input),
  ...extra,
});
const bash = (id: string, textAt?: number) => call('Bash', id, { command: 'ls' }, textAt === undefined ? {} : { textAt });
const plan = (id: string, done: number) =>
  call('mcp__quillmoor_plan__update_plan', id, {
    steps: [
      { label: 'a', status: done > 0 ? 'completed' : 'pending' },
      { label: 'b', status: done > 1 ? 'completed' : 'pending' },
    ],
  });
const message = (extra: Partial<ChatMessage>): ChatMessage => ({ id: 'm1', role: 'assistant', content: '', timestamp: new Date(0), ...extra });
const on: PartOptions = { verbose: true, streaming: true };
const kinds = (m: ChatMessage, options: PartOptions = on) => messageParts(m, options).map((p) => p.kind);

describe('silent replies', () => {
  it.each([
    ['HEARTBEAT_OK', true],
    ['**HEARTBEAT_OK.**', true],
    ['  `~HEARTBEAT_OK!~`  ', true],
    ['__SILENT__', true],
    ['*__SILENT__*.', true],
    ['HEARTBEAT_OK, all good', false],
    ['SILENT', false],
  ])('%j → %s', (text, silent) => {
    expect(isSilentReply(text)).toBe(silent);
  });
});

describe('message parts', () => {
  it('a finished silent reply with no tool calls draws nothing; with a tool call only its work group', () => {
    expect(kinds(message({ content: '**HEARTBEAT_OK.**' }))).toEqual([]);
    expect(kinds(message({ content: '**HEARTBEAT_OK.**', toolCalls: [bash('t1')] }))).toEqual(['work']);
  });

  it('with work groups hidden, a message that only used tools draws nothing', () => {
    expect(kinds(message({ content: '', toolCalls: [bash('t1'), plan('p0', 0)] }), { ...on, verbose: false, planMessageId: 'other' })).toEqual([]);
  });

  it('interleaves text and work by position, with keys that stay put while text arrives', () => {
    const streaming = message({ streaming: true, streamPreview: 'Look.Done', toolCalls: [bash('t1', 5)] });
    const parts = messageParts(streaming, on);
    expect(parts.map((p) => p.key)).toEqual(['text-0', 'work-t1', 'text-1']);
    expect(parts.map((p) => (p.kind === 'text' ? p.caret : null))).toEqual([false, null, true]);
    const later = messageParts({ ...streaming, streamPreview: 'Look.Done, and more' }, on);
    expect(later.map((p) => p.key)).toEqual(['text-0', 'work-t1', 'text-1']);
  });

  it('live text of a streaming message is hidden when live text is off', () => {
    expect(kinds(message({ streaming: true, streamPreview: 'hi' }), { ...on, streaming: false })).toEqual([]);
  });

  it('the owner of the plan card shows one card with the last plan; other messages show plan-update lines', () => {
    const m = message({ content: 'x', toolCalls: [plan('p1', 0), plan('p2', 1)] });
    const owned = messageParts(m, { ...on, planMessageId: 'm1' });
    expect(owned.filter((p) => p.kind === 'plan').map((p) => p.kind === 'plan' && p.call.toolUseId)).toEqual(['p2']);
    expect(kinds(m, { ...on, planMessageId: 'm9' })).toEqual(['plan-update', 'plan-update', 'text']);
  });

  it('context chips join the last work group, or form one of their own', () => {
    const chip = { source_path: 'notes/a.md', ok: true, kind: 'load' as const };
    const withWork = messageParts(message({ content: 'x', toolCalls: [bash('t1')], contextChips: [chip] }), on);
    expect(withWork.find((p) => p.kind === 'work')).toMatchObject({ contexts: [chip] });
    expect(kinds(message({ content: 'x', contextChips: [chip] }))).toEqual(['text', 'work']);
  });
});
