import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../timeline/types';
import { estimateRowHeight, estimateTextHeight } from './rowEstimate';

const message = (role: ChatMessage['role'], content: string, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id: 'm',
  role,
  content,
  timestamp: new Date(0),
  ...extra,
});

const reply = [
  'Here is what I found about item 7.',
  '',
  '- one point',
  '- another point',
  '',
  '| A | B |',
  '|---|---|',
  '| 7 | 14 |',
  '',
  '```sh',
  'run --item 7',
  '```',
].join('\n');

describe('estimateRowHeight', () => {
  // Heights measured in Chromium at the usual 720 px column, the space below the row included.
  it.each([
    ['a one-line question', message('user', 'Question 6: what about **item 6** and its `settings`?'), 85],
    ['a reply with a list, a table and code', message('assistant', reply), 337],
  ])('guesses %s within a tenth of its drawn height', (_name, row, drawn) => {
    expect(Math.abs(estimateRowHeight(row) - drawn)).toBeLessThan(drawn / 10);
  });

  it('grows with wrapped paragraphs, table rows and code lines', () => {
    const base = estimateTextHeight(reply);
    expect(estimateTextHeight(reply.replace('item 7.', 'item 7. ' + 'word '.repeat(60)))).toBeGreaterThan(base);
    expect(estimateTextHeight(reply.replace('| 7 | 14 |', '| 7 | 14 |\n| 8 | 16 |'))).toBeGreaterThan(base);
    expect(estimateTextHeight(reply.replace('run --item 7', 'run --item 7\nrun --item 8'))).toBeGreaterThan(base);
  });

  it('reads lines inside a code fence as code, not as lists or tables', () => {
    const code = '```\n- not a list\n| not | a table |\n```';
    expect(estimateTextHeight(code)).toBe(estimateTextHeight('```\nplain\nplain\n```'));
  });

  it('gives a notice and an empty reply with tool calls their own heights', () => {
    expect(estimateRowHeight(message('system', 'Connected'))).toBeLessThan(estimateRowHeight(message('user', 'hi')));
    const working = message('assistant', '', { toolCalls: [{ name: 'Read', status: 'done' }] });
    expect(estimateRowHeight(working)).toBeGreaterThan(estimateRowHeight(message('assistant', '')));
  });
});
