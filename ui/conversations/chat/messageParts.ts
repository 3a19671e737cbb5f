// What one assistant message draws, in order: its text, work groups, plan card or plan-update
// lines and delegations. Each part keeps its key while the message streams, so React redraws
// only the part that changed.

import { buildTimeline, isPlanCall } from '../timeline/buildTimeline';
import { stripLoadSentinels } from '../timeline/text';
import type { ChatMessage, ContextChip, ToolCall } from '../timeline/types';
import { isSilentReply } from './silentReply';

export type MessagePart =
  | { kind: 'text'; key: string; text: string; caret: boolean }
  | { kind: 'work'; key: string; calls: ToolCall[]; contexts: ContextChip[] }
  | { kind: 'plan'; key: string; call: ToolCall }
  | { kind: 'plan-update'; key: string; call: ToolCall }
  | { kind: 'delegate'; key: string; call: ToolCall; children: ToolCall[] };

export interface PartOptions {
  /** Work groups and plan-update lines are shown. */
  verbose: boolean;
  /** Live text of a streaming message is shown. */
  streaming: boolean;
  /** The message that owns the plan card; every message owns it when none is given. */
  planMessageId?: string;
}

/** The text a message shows: its live preview while streaming (or while its content is blank), else its content. */
export function shownText(message: ChatMessage): string {
  const preview = message.streamPreview;
  if (preview && (message.streaming || message.content.trim() === '')) return stripLoadSentinels(preview);
  return message.content;
}

function callKey(call: ToolCall | undefined, index: number): string {
  return call?.toolUseId ?? `#${index}`;
}

export function messageParts(message: ChatMessage, options: PartOptions): MessagePart[] {
  const calls = message.toolCalls ?? [];
  const items = buildTimeline(shownText(message), calls);
  const ownsPlanCard = options.planMessageId === undefined || options.planMessageId === message.id;
  const lastPlan = [...calls].reverse().find((c) => !c.parentToolUseId && isPlanCall(c));
  const parts: MessagePart[] = [];
  let texts = 0;
  let planShown = false;
  items.forEach((item, index) => {
    switch (item.kind) {
      case 'text':
        parts.push({ kind: 'text', key: `text-${texts++}`, text: item.text, caret: false });
        break;
      case 'work':
        parts.push({ kind: 'work', key: `work-${callKey(item.calls[0], index)}`, calls: item.calls, contexts: [] });
        break;
      case 'plan':
        if (!ownsPlanCard) {
          parts.push({ kind: 'plan-update', key: `plan-update-${callKey(item.call, index)}`, call: item.call });
        } else if (!planShown) {
          planShown = true;
          parts.push({ kind: 'plan', key: 'plan', call: lastPlan ?? item.call });
        }
        break;
      case 'delegate':
        parts.push({ kind: 'delegate', key: `delegate-${callKey(item.call, index)}`, call: item.call, children: item.children });
        break;
    }
  });

  const contexts = message.contextChips ?? [];
  if (contexts.length > 0) {
    const lastWork = [...parts].reverse().find((p) => p.kind === 'work');
    if (lastWork && lastWork.kind === 'work') lastWork.contexts = contexts;
    else parts.push({ kind: 'work', key: 'context', calls: [], contexts });
  }

  const shown = parts.filter((part) => {
    if (part.kind === 'work' || part.kind === 'plan-update') return options.verbose;
    if (part.kind === 'text') {
      if (message.streaming) return options.streaming;
      return !isSilentReply(part.text);
    }
    return true;
  });

  if (message.streaming) {
    const lastText = [...shown].reverse().find((p) => p.kind === 'text');
    if (lastText && lastText.kind === 'text') lastText.caret = true;
  }
  return shown;
}
