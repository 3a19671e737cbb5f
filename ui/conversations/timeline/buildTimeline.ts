// Turns a finished (or streaming) assistant message into an ordered timeline
// of text, work groups, plan cards and delegations.

import { callKind } from './tools';
import type { ChatMessage, TimelineItem, ToolCall } from './types';

export function isPlanCall(call: ToolCall): boolean {
  return callKind(call) === 'plan' && call.status !== 'error';
}

export function isDelegateCall(call: ToolCall): boolean {
  const kind = callKind(call);
  return kind === 'subagent' || kind === 'ask-agent';
}

function addCall(items: TimelineItem[], call: ToolCall): void {
  if (isPlanCall(call)) {
    items.push({ kind: 'plan', call });
  } else if (isDelegateCall(call)) {
    items.push({ kind: 'delegate', call, children: [] });
  } else {
    const last = items[items.length - 1];
    if (last?.kind === 'work') last.calls.push(call);
    else items.push({ kind: 'work', calls: [call] });
  }
}

function addText(items: TimelineItem[], text: string): void {
  if (text.trim() !== '') items.push({ kind: 'text', text });
}

function placeChild(items: TimelineItem[], child: ToolCall): void {
  let runningDelegate: (TimelineItem & { kind: 'delegate' }) | undefined;
  let lastWork: (TimelineItem & { kind: 'work' }) | undefined;
  for (const item of items) {
    if (item.kind === 'delegate') {
      if (item.call.toolUseId !== undefined && item.call.toolUseId === child.parentToolUseId) {
        item.children.push(child);
        return;
      }
      if (item.call.status === 'running') runningDelegate = item;
    } else if (item.kind === 'work') {
      lastWork = item;
    }
  }
  if (runningDelegate) runningDelegate.children.push(child);
  else if (lastWork) lastWork.calls.push(child);
  else items.push({ kind: 'work', calls: [child] });
}

export function buildTimeline(content: string, calls: readonly ToolCall[]): TimelineItem[] {
  const topLevel = calls.filter((c) => !c.parentToolUseId);
  const children = calls.filter((c) => c.parentToolUseId);
  const items: TimelineItem[] = [];

  const positioned = topLevel.every(
    (c) => typeof c.textAt === 'number' && c.textAt >= 0 && c.textAt <= content.length,
  );
  if (positioned) {
    // Array.prototype.sort is stable, so calls at the same position keep arrival order.
    const sorted = [...topLevel].sort((a, b) => (a.textAt as number) - (b.textAt as number));
    let cursor = 0;
    for (const call of sorted) {
      const at = call.textAt as number;
      if (at > cursor) {
        addText(items, content.slice(cursor, at));
        cursor = at;
      }
      addCall(items, call);
    }
    addText(items, content.slice(cursor));
  } else {
    const ordinary = topLevel.filter((c) => !isPlanCall(c) && !isDelegateCall(c));
    if (ordinary.length) items.push({ kind: 'work', calls: ordinary });
    for (const call of topLevel) {
      if (isPlanCall(call) || isDelegateCall(call)) addCall(items, call);
    }
    addText(items, content);
  }

  for (const child of children) placeChild(items, child);
  return items;
}

/** Only the newest plan update shows as a card; older ones show as plan-update lines. */
export function planCardMessageId(messages: readonly ChatMessage[]): string | undefined {
  for (let i = messages.length - 1; i >= 0; i -= 1) {
    const calls = messages[i].toolCalls;
    if (calls?.some((c) => !c.parentToolUseId && isPlanCall(c))) return messages[i].id;
  }
  return undefined;
}
