import { describe, expect, it } from 'vitest';
import { buildTimeline, planCardMessageId } from './buildTimeline';
import { briefOf } from './tools';
import type { ChatMessage, TimelineItem, ToolCall } from './types';

const PLAN = 'mcp__quillmoor_plan__update_plan';

function call(name: string, extra: Partial<ToolCall> = {}): ToolCall {
  return { name, status: 'done', brief: briefOf(name, {}), ...extra };
}

// A compact picture of a timeline: "text:<text>", "work:<names>", "plan", "delegate:<id>[children]".
function shape(items: TimelineItem[]): string[] {
  return items.map((item) => {
    switch (item.kind) {
      case 'text':
        return `text:${item.text}`;
      case 'work':
        return `work:${item.calls.map((c) => c.toolUseId ?? c.name).join(',')}`;
      case 'plan':
        return 'plan';
      case 'delegate':
        return `delegate:${item.call.toolUseId}[${item.children.map((c) => c.toolUseId).join(',')}]`;
    }
  });
}

describe('buildTimeline', () => {
  it.each<[string, string, ToolCall[], string[]]>([
    ['text only', 'Hello', [], ['text:Hello']],
    ['blank text is dropped', '  \n ', [call('Read')], ['work:Read']],
    [
      'positions interleave text and work',
      'Let me look.Found it.',
      [call('Read', { toolUseId: 'r1', textAt: 12 }), call('Grep', { toolUseId: 'g1', textAt: 12 })],
      ['text:Let me look.', 'work:r1,g1', 'text:Found it.'],
    ],
    [
      'sorted by position, ties keep arrival order',
      'abcdef',
      [call('Bash', { toolUseId: 'b', textAt: 4 }), call('Read', { toolUseId: 'a1', textAt: 2 }), call('Read', { toolUseId: 'a2', textAt: 2 })],
      ['text:ab', 'work:a1,a2', 'text:cd', 'work:b', 'text:ef'],
    ],
    [
      'a plan splits work groups',
      'xy',
      [call('Read', { toolUseId: 'r1', textAt: 1 }), call(PLAN, { textAt: 1 }), call('Read', { toolUseId: 'r2', textAt: 1 })],
      ['text:x', 'work:r1', 'plan', 'work:r2', 'text:y'],
    ],
    [
      'a failed plan is ordinary work',
      'x',
      [call(PLAN, { toolUseId: 'p', status: 'error', textAt: 0 })],
      ['work:p', 'text:x'],
    ],
    [
      'one missing position puts all work first and the text last',
      'Before after',
      [
        call('Task', { toolUseId: 't1', textAt: 3 }),
        call('Read', { toolUseId: 'r1', textAt: 0 }),
        call(PLAN),
        call('Bash', { toolUseId: 'b1' }),
      ],
      ['work:r1,b1', 'delegate:t1[]', 'plan', 'text:Before after'],
    ],
    [
      'a position beyond the content counts as missing',
      'ab',
      [call('Read', { toolUseId: 'r1', textAt: 3 })],
      ['work:r1', 'text:ab'],
    ],
  ])('%s', (_name, content, calls, expected) => {
    expect(shape(buildTimeline(content, calls))).toEqual(expected);
  });

  it.each<[string, ToolCall[], string[]]>([
    [
      'child under its own delegate',
      [
        call('Task', { toolUseId: 't1', status: 'running', textAt: 0 }),
        call('Task', { toolUseId: 't2', status: 'done', textAt: 0 }),
        call('Read', { toolUseId: 'c1', parentToolUseId: 't2' }),
      ],
      ['delegate:t1[]', 'delegate:t2[c1]', 'text:x'],
    ],
    [
      'unknown parent joins the newest running delegate',
      [
        call('Task', { toolUseId: 't1', status: 'running', textAt: 0 }),
        call('mcp__inter_agent__open_agent_chat', { toolUseId: 't2', status: 'running', textAt: 0 }),
        call('Task', { toolUseId: 't3', status: 'done', textAt: 0 }),
        call('Read', { toolUseId: 'c1', parentToolUseId: 'gone' }),
      ],
      ['delegate:t1[]', 'delegate:t2[c1]', 'delegate:t3[]', 'text:x'],
    ],
    [
      'no running delegate: the last work group',
      [
        call('Read', { toolUseId: 'r1', textAt: 0 }),
        call('Task', { toolUseId: 't1', status: 'done', textAt: 0 }),
        call('Bash', { toolUseId: 'c1', parentToolUseId: 'gone' }),
      ],
      ['work:r1,c1', 'delegate:t1[]', 'text:x'],
    ],
    ['nothing to join: a new work group at the end', [call('Bash', { toolUseId: 'c1', parentToolUseId: 'gone' })], ['text:x', 'work:c1']],
  ])('%s', (_name, calls, expected) => {
    expect(shape(buildTimeline('x', calls))).toEqual(expected);
  });
});

describe('planCardMessageId', () => {
  const msg = (id: string, toolCalls?: ToolCall[]): ChatMessage => ({
    id,
    role: 'assistant',
    content: '',
    timestamp: new Date(0),
    toolCalls,
  });

  it.each<[string, ChatMessage[], string | undefined]>([
    ['newest plan wins', [msg('a', [call(PLAN)]), msg('b', [call(PLAN)]), msg('c', [call('Read')])], 'b'],
    ['a failed plan does not count', [msg('a', [call(PLAN)]), msg('b', [call(PLAN, { status: 'error' })])], 'a'],
    ['a child plan does not count', [msg('a', [call(PLAN, { parentToolUseId: 't' })])], undefined],
    ['no messages', [], undefined],
  ])('%s', (_name, messages, expected) => {
    expect(planCardMessageId(messages)).toBe(expected);
  });
});
