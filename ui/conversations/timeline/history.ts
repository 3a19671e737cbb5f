// Converts the service's conversation history into chat messages.

import { codePointOffsetToIndex, parseStamp } from './text';
import { briefOf, isPlainObject } from './tools';
import type { ChatMessage, ToolCall } from './types';

/** The members of a history message that the conversion reads. */
export interface HistoryToolInput {
  id?: string | null;
  name: string;
  status?: string | null;
  input?: unknown;
  parent?: string | null;
  text_at?: number | null;
}

export interface HistoryEntryInput {
  message_id: string;
  role: string;
  content: string;
  created_at?: string | null;
  status?: string | null;
  tools?: readonly HistoryToolInput[] | null;
}

/** The tool calls of an assistant history entry, or undefined when it has none. */
export function historyToolCalls(entry: HistoryEntryInput): ToolCall[] | undefined {
  if (entry.role !== 'assistant' || !Array.isArray(entry.tools) || entry.tools.length === 0) {
    return undefined;
  }
  return entry.tools.map((tool) => {
    const call: ToolCall = {
      name: tool.name,
      status: entry.status === 'error' ? 'error' : 'done',
      brief: briefOf(tool.name, tool.input),
    };
    if (tool.id) call.toolUseId = tool.id;
    if (isPlainObject(tool.input)) call.input = tool.input;
    if (tool.parent) call.parentToolUseId = tool.parent;
    if (typeof tool.text_at === 'number') call.textAt = codePointOffsetToIndex(entry.content ?? '', tool.text_at);
    return call;
  });
}

export function historyToMessages(
  history: readonly HistoryEntryInput[],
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
      id: entry.message_id,
      role: entry.role,
      content,
      timestamp: new Date(time),
    };
    if (toolCalls) message.toolCalls = toolCalls;
    messages.push(message);
  }
  return messages;
}
