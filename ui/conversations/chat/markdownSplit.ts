// Splitting Markdown into blocks that render one by one, so a streamed piece redraws only the
// block it lands in. A block starts where the renderer's own parser starts a top-level block, so
// the blocks add up to exactly what the whole text renders as; what Markdown shares across
// blocks is carried along: link reference definitions are written out again before every block
// that may use them, and a text with footnotes (numbered and gathered at the end of the whole
// text) stays one block.
//
// While a reply streams, each call parses only from the last block that later text cannot
// change: one that starts after a blank line on a line already complete in the previous call.

import type { Nodes, Root, RootContent } from 'mdast';
import { remarkGfmParse } from './markdown/remarkGfmParse';
import remarkParse from 'remark-parse';
import { unified } from 'unified';
import { holdBackTable, joinLines, repairTableRows, sourceLines, type SourceLine } from './markdownText';

const parser = unified().use(remarkParse).use(remarkGfmParse).freeze();

export interface SourceBlock {
  /** Offset in the text of the line the block starts on. */
  start: number;
  /** The block's source, from its first line up to the next block's first line. */
  source: string;
  /** The block's source with table rows repaired outside code. */
  text: string;
  /** The block as the parser read it: what is rendered when nothing needs it parsed again. */
  tree: Root;
  /** The line number the block's first line has in the tree's positions. */
  firstLine: number;
  /** The line before the block is blank, so nothing after it can change what came before. */
  afterBlank: boolean;
  /** Line ranges (first and last, counted from the block's first line) that code holds. */
  code: ReadonlyArray<readonly [number, number]>;
  /** The line of the block where a chart fence still open at the end of the text starts. */
  openChart: number | null;
  /** The link reference definitions the block makes, written out anew, in order. */
  definitions: readonly string[];
  /** The block defines a footnote. */
  footnotes: boolean;
}

export interface MarkdownSplit {
  text: string;
  blocks: readonly SourceBlock[];
}

function lineStart(text: string, offset: number): number {
  let at = offset;
  while (at > 0 && text[at - 1] !== '\n' && text[at - 1] !== '\r') at -= 1;
  return at;
}

function lineEnd(text: string, offset: number): number {
  const at = text.slice(offset).search(/[\r\n]/);
  return at < 0 ? -1 : offset + at;
}

function previousLineIsBlank(text: string, start: number): boolean {
  if (start === 0) return true;
  let end = start;
  if (text[end - 1] === '\n') end -= 1;
  if (text[end - 1] === '\r') end -= 1;
  return text.slice(lineStart(text, end), end).trim() === '';
}

const escapeWith = (pattern: RegExp) => (value: string) => value.replace(pattern, (c) => `\\${c}`);
const escapeDestination = escapeWith(/[\\<>&]/g);
const escapeTitle = escapeWith(/[\\"&]/g);

/** A definition as source that any block can carry: it defines the same label, address and title. */
function definitionSource(identifier: string, url: string, title: string | null | undefined): string {
  const titled = title == null ? '' : ` "${escapeTitle(title)}"`;
  return `[${identifier}]: <${escapeDestination(url)}>${titled}`;
}

const FENCE = /^(`{3,}|~{3,})/;

/** A fenced code block whose closing fence has not arrived. */
function isOpenFence(source: string, node: Extract<Nodes, { type: 'code' }>): boolean {
  const start = node.position?.start;
  const end = node.position?.end;
  if (!start || !end || start.offset === undefined || end.offset === undefined) return false;
  const opening = FENCE.exec(source.slice(start.offset))?.[1];
  if (!opening) return false;
  if (end.line === start.line) return true;
  const last = source.slice(lineStart(source, end.offset), end.offset).replace(/^[\s>]*/, '');
  const closing = /^(`{3,}|~{3,})\s*$/.exec(last)?.[1];
  return !closing || closing[0] !== opening[0] || closing.length < opening.length;
}

interface Facts {
  code: Array<[number, number]>;
  openChart: number | null;
  definitions: string[];
  footnotes: boolean;
}

/** Gathers what a block holds: code lines, an open chart fence at the end, definitions, footnotes. */
function gather(node: Nodes, source: string, firstLine: number, facts: Facts): void {
  const position = node.position;
  if (node.type === 'code' && position) {
    facts.code.push([position.start.line - firstLine, position.end.line - firstLine]);
    const atEnd = position.end.offset !== undefined && source.slice(position.end.offset).trim() === '';
    if (atEnd && node.lang?.toLowerCase() === 'chart' && isOpenFence(source, node)) {
      facts.openChart = position.start.line - firstLine;
    }
  } else if (node.type === 'definition') {
    facts.definitions.push(definitionSource(node.identifier, node.url, node.title));
  } else if (node.type === 'footnoteDefinition') {
    facts.footnotes = true;
  }
  if ('children' in node) for (const child of node.children) gather(child, source, firstLine, facts);
}

function isCodeLine(code: SourceBlock['code']): (index: number) => boolean {
  return (index) => code.some(([first, last]) => index >= first && index <= last);
}

/** Parses the text from `from` on (a line start) into top-level blocks. */
function parseFrom(text: string, from: number, firstAfterBlank: boolean): SourceBlock[] {
  const source = text.slice(from);
  const tree = parser.parse(source);
  const heads: Array<{ offset: number; line: number; nodes: RootContent[]; facts: Facts }> = [];
  for (const node of tree.children) {
    const point = node.position?.start;
    if (!point || point.offset === undefined) continue;
    const offset = heads.length === 0 ? 0 : lineStart(source, point.offset);
    const line = heads.length === 0 ? 1 : point.line;
    if (heads.length === 0 || offset > heads[heads.length - 1].offset) {
      heads.push({ offset, line, nodes: [], facts: { code: [], openChart: null, definitions: [], footnotes: false } });
    }
    const head = heads[heads.length - 1];
    head.nodes.push(node);
    gather(node, source, head.line, head.facts);
  }
  return heads.map((head, i) => {
    const blockSource = source.slice(head.offset, heads[i + 1]?.offset ?? source.length);
    const start = from + head.offset;
    return {
      start,
      source: blockSource,
      text: joinLines(repairTableRows(sourceLines(blockSource, isCodeLine(head.facts.code)))),
      tree: { type: 'root', children: head.nodes },
      firstLine: head.line,
      afterBlank: i === 0 ? firstAfterBlank : previousLineIsBlank(text, start),
      ...head.facts,
    };
  });
}

function commonPrefixLength(a: string, b: string): number {
  if (b.startsWith(a)) return a.length;
  let at = 0;
  while (at < a.length && at < b.length && a.charCodeAt(at) === b.charCodeAt(at)) at += 1;
  return at;
}

/**
 * Splits a text into top-level blocks. Given the split of an earlier text (the same reply a few
 * pieces ago), the blocks that later text cannot change are kept and only the rest is parsed.
 */
export function splitMarkdown(text: string, previous?: MarkdownSplit): MarkdownSplit {
  if (previous?.text === text) return previous;
  let keep = 0;
  if (previous) {
    const common = commonPrefixLength(previous.text, text);
    for (let i = previous.blocks.length - 1; i > 0 && keep === 0; i -= 1) {
      const { afterBlank, start } = previous.blocks[i];
      const end = lineEnd(previous.text, start);
      if (afterBlank && end >= 0 && end < common) keep = i;
    }
  }
  const kept = previous?.blocks.slice(0, keep) ?? [];
  const first = keep > 0 ? previous?.blocks[keep] : undefined;
  return { text, blocks: [...kept, ...parseFrom(text, first?.start ?? 0, first?.afterBlank ?? true)] };
}

/** One block to render: its Markdown, and the parser's reading of it when that is still exact. */
export interface RenderBlock {
  text: string;
  tree: Root | null;
}

/**
 * The tree of a block that ends in a table, without the rows past its first `lines` lines, or
 * nothing when the lines left out are not whole rows of that table. Rows stand alone, so this is
 * what parsing the shorter text would give, without parsing it again on every streamed piece.
 */
function withRowsWithin(block: SourceBlock, lines: number): Root | null {
  const table = block.tree.children.at(-1);
  if (table?.type !== 'table' || !table.position) return null;
  const within = (line: number | undefined) => line !== undefined && line - block.firstLine < lines;
  // The header and its separator must stay; a table cut above them is no table at all.
  if (!within(table.position.start.line + 1)) return null;
  const rows = table.children.filter((row) => within(row.position?.start.line));
  return { ...block.tree, children: [...block.tree.children.slice(0, -1), { ...table, children: rows }] };
}

/** The last block as shown while it streams: an open chart fence and an unfinished table wait. */
function streamingBlock(block: SourceBlock): RenderBlock {
  let lines: SourceLine[] = sourceLines(block.source, isCodeLine(block.code));
  if (block.openChart !== null) lines = lines.slice(0, block.openChart);
  const kept = holdBackTable(repairTableRows(lines));
  const text = joinLines(kept);
  if (text === block.source) return { text, tree: block.tree };
  const unrepaired = block.text === block.source && block.openChart === null;
  return { text, tree: unrepaired ? withRowsWithin(block, kept.length) : null };
}

/** Anything but white space (the characters `trim` takes away), found without copying the text. */
const NOT_BLANK = /\S/;

/**
 * The blocks to render one after another, each standing on its own. A block keeps the parser's
 * tree unless its text was changed (a repaired row, a table held back) or it may use a link
 * reference definition: references are resolved while parsing, so such a block is parsed again
 * with all of the text's definitions written before it.
 */
export function renderBlocks(split: MarkdownSplit, streaming: boolean): RenderBlock[] {
  const { blocks } = split;
  const last = blocks.length - 1;
  const definitions: string[] = [];
  let footnotes = false;
  const shown = blocks.map((block, i): RenderBlock => {
    if (block.definitions.length > 0) definitions.push(...block.definitions);
    if (block.footnotes) footnotes = true;
    if (streaming && i === last) return streamingBlock(block);
    return { text: block.text, tree: block.text === block.source ? block.tree : null };
  });
  if (footnotes) {
    const whole = shown.map((block) => block.text).join('');
    return whole.trim() === '' ? [] : [{ text: whole, tree: null }];
  }
  const preamble = definitions.length > 0 ? `${definitions.join('\n')}\n\n` : '';
  return shown
    .filter((block) => NOT_BLANK.test(block.text))
    .map((block) => (preamble && block.text.includes('[') ? { text: preamble + block.text, tree: null } : block));
}
