// A message's height guessed from its text before it is drawn, so a long list's rows land close
// to where they belong: each wrong guess moves the scroll position when the row is measured, and
// a list that guesses every row at one size jumps on every row scrolled into view.

import type { ChatMessage } from '../timeline/types';

/** Heights in pixels of the chat's parts, read from its style at the usual column width. */
const SIZES = {
  gap: 18,
  userFrame: 43,
  assistantFrame: 57,
  systemLine: 34,
  blockGap: 10.5,
  line: 24,
  listItem: 25.5,
  tableRow: 38,
  codeFrame: 59,
  codeLine: 21,
  workGroup: 44,
  attachment: 56,
} as const;

/** Characters of running text that fit on one line of the message column. */
const LINE_CHARS = 88;

const FENCE = /^\s{0,3}(`{3,}|~{3,})/;
const TABLE_RULE = /^\s*\|?\s*:?-{3,}/;
const LIST_ITEM = /^\s*(?:[-*+]|\d+[.)])\s/;

/** The height of the Markdown text alone: paragraphs wrapped at the column, lists, tables and code. */
export function estimateTextHeight(text: string): number {
  let height = 0;
  let blocks = 0;
  let fence: string | null = null;
  let inBlock = false;
  for (const line of text.split('\n')) {
    if (fence !== null) {
      if (line.trimStart().startsWith(fence)) fence = null;
      else height += SIZES.codeLine;
      continue;
    }
    const open = FENCE.exec(line);
    if (open) {
      fence = open[1]!;
      blocks += 1;
      height += SIZES.codeFrame;
      inBlock = false;
      continue;
    }
    if (line.trim() === '') {
      inBlock = false;
      continue;
    }
    if (TABLE_RULE.test(line)) continue;
    if (!inBlock) blocks += 1;
    inBlock = true;
    if (line.trimStart().startsWith('|')) height += SIZES.tableRow;
    else if (LIST_ITEM.test(line)) height += SIZES.listItem;
    else height += SIZES.line * Math.max(1, Math.ceil(line.length / LINE_CHARS));
  }
  return height + Math.max(0, blocks - 1) * SIZES.blockGap;
}

/** The guessed height of a message's row, the space below it included. */
export function estimateRowHeight(message: ChatMessage): number {
  if (message.role === 'system') return SIZES.systemLine + SIZES.gap;
  const attachments = message.attachments?.length ? SIZES.attachment : 0;
  const text = message.content.trim() === '' ? 0 : estimateTextHeight(message.content);
  if (message.role === 'user') return SIZES.userFrame + text + attachments + SIZES.gap;
  const work = message.toolCalls?.length ? SIZES.workGroup : 0;
  return SIZES.assistantFrame + text + work + attachments + SIZES.gap;
}
