import { describe, expect, it } from 'vitest';
import type { HistoryMessage } from '../../foundation/api/types';
import { historyToMessages } from './history';

const NOW = Date.UTC(2024, 0, 1);

describe('historyToMessages', () => {
  it('converts entries, keeps readable times and borrows the previous one otherwise', () => {
    const history: HistoryMessage[] = [
      { seq: 1, message_id: 'm0', role: 'user', content: 'first', created_at: 'garbage' },
      { seq: 2, message_id: 'm1', role: 'user', content: 'hi', created_at: '2024-05-01 10:00:00' },
      { seq: 3, message_id: 's', role: 'system', content: 'internal', created_at: '2024-05-01 10:00:01' },
      { seq: 4, role: 'assistant', content: 'hello' },
      { seq: 5, message_id: 'm3', role: 'assistant', content: ' \n ', created_at: '2024-05-01 10:00:05' },
    ];
    const messages = historyToMessages(history, NOW);
    expect(messages.map((m) => [m.id, m.role, m.content, m.timestamp.getTime()])).toEqual([
      ['m0', 'user', 'first', NOW],
      ['m1', 'user', 'hi', Date.UTC(2024, 4, 1, 10)],
      ['seq-4', 'assistant', 'hello', Date.UTC(2024, 4, 1, 10)],
    ]);
    expect(messages[0]).not.toHaveProperty('toolCalls');
  });

  it('turns tools into calls with briefs and code-unit positions', () => {
    const [message] = historyToMessages(
      [
        {
          seq: 1,
          message_id: 'a1',
          role: 'assistant',
          content: '😀 done',
          created_at: '2024-05-01T10:00:00Z',
          tools: [
            { id: 't1', name: 'Bash', status: 'error', input: { command: 'ls' }, parent: null, text_at: 2 },
            { id: '', name: 'Read', status: 'ok', input: 'not an object', parent: 't1' },
          ],
        },
      ],
      NOW,
    );
    expect(message.toolCalls).toEqual([
      { name: 'Bash', status: 'error', brief: { kind: 'command', key: 'ls' }, toolUseId: 't1', input: { command: 'ls' }, textAt: 3 },
      { name: 'Read', status: 'done', brief: { kind: 'read' }, parentToolUseId: 't1' },
    ]);
  });

  it('keeps a blank assistant entry that has tools', () => {
    const messages = historyToMessages(
      [{ seq: 1, message_id: 'a', role: 'assistant', content: '', created_at: '2024-05-01', tools: [{ id: 'x', name: 'Read' }] }],
      NOW,
    );
    expect(messages).toHaveLength(1);
    expect(messages[0].toolCalls?.[0].status).toBe('done');
  });
});
