// What the page and the split worker say to each other, and how each side continues its split: the
// worker keeps each streaming reply's split and answers with the blocks that changed; the page
// mirrors it.

import { splitMarkdown, type MarkdownSplit, type SourceBlock } from '../markdownSplit';

/** A text to split for a reply (`key`), or, without a text, the end of that reply's split. */
export type ToSplitWorker = { key: number; text: string } | { key: number; text?: undefined };

export interface FromSplitWorker {
  key: number;
  text: string;
  /** How many blocks of the previous answer's split stay. */
  keep: number;
  blocks: SourceBlock[];
}

/** Continues a split with a new text: the split itself, and the answer that brings a mirror of it up to date. */
export function splitStep(previous: MarkdownSplit | undefined, text: string, key: number) {
  const next = splitMarkdown(text, previous);
  let keep = 0;
  while (previous && keep < next.blocks.length && next.blocks[keep] === previous.blocks[keep]) keep += 1;
  const answer: FromSplitWorker = { key, text, keep, blocks: next.blocks.slice(keep) };
  return { split: next, answer };
}

/** The mirror after an answer: the blocks that stay, then the ones the answer brings. */
export function applyAnswer(mirror: MarkdownSplit | undefined, answer: FromSplitWorker): MarkdownSplit {
  return { text: answer.text, blocks: [...(mirror?.blocks.slice(0, answer.keep) ?? []), ...answer.blocks] };
}
