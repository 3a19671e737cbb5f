// Converts the service's conversation history into chat messages.

import { codePointOffsetToIndex, parseStamp } from './text';
import { briefOf, isPlainObject } from './tools';
import type { HistoryMessage } from '../../foundation/api/types';
import type { ChatMessage, ToolCall } from './types';

/** The tool calls of an assistant history entry, or undefined when it has none. */
export function historyToolCalls(entry: HistoryMessage): ToolCall[] | undefined {
  if (entry.role !== 'assistant' || !Array.isArray(entry.tools) || entry.tools.length === 0) {
    return undefined;
  }
  const content = typeof entry.content === 'string' ? entry.content : '';
  return entry.tools.map((tool) => {
    const name = typeof tool.name === 'string' && tool.name !== '' ? tool.name : 'tool';
    const call: ToolCall = {
      name,
      status: tool.status === 'error' ? 'error' : 'done',
      brief: briefOf(name, tool.input),
    };
    if (tool.id) call.toolUseId = tool.id;
    if (isPlainObject(tool.input)) call.input = tool.input;
    if (tool.parent) call.parentToolUseId = tool.parent;
    if (typeof tool.text_at === 'number') call.textAt = codePointOffsetToIndex(content, tool.text_at);
    return call;
  });
}

export function historyToMessages(
  history: readonly HistoryMessage[],
  now: number = Date.now(),
): ChatMessage[] {
  const messages: ChatMessage[] = [];
  let previousTime: number | null = null;
  for (const entry of history) {
    if (entry.role !== 'user' && entry.role !== 'assistant') continue;
    const content = typeof entry.content === 'string' ? entry.content : '';
    const toolCalls = historyToolCalls(entry);
    if (content.trim() === '' && !toolCalls) continue;
    const time: number = parseStamp(entry.created_at) ?? previousTime ?? now;
    previousTime = time;
    const message: ChatMessage = {
      // Every stored message has an id; the sequence number stands in should one arrive without.
      id: entry.message_id || `seq-${entry.seq}`,
      role: entry.role,
      content,
      timestamp: new Date(time),
    };
    if (toolCalls) message.toolCalls = toolCalls;
    messages.push(message);
  }
  return messages;
}
