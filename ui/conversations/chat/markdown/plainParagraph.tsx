// The block a chat holds most is a paragraph of plain words with perhaps some emphasis or code.
// The renderer's way from the parser's tree to elements (a tree for HTML, the sanitiser's copy of
// it, then the elements) is work such a paragraph does not need, and a long chat scrolled into
// view does it for every new row. Such a paragraph is drawn straight from the parser's tree, as
// the same elements; any other block goes the renderer's way.

import type { ReactNode } from 'react';
import type { Paragraph, PhrasingContent, Root } from 'mdast';

const WRAPPERS = { emphasis: 'em', strong: 'strong', delete: 'del' } as const;

type Plain = Extract<PhrasingContent, { type: 'text' | 'inlineCode' | keyof typeof WRAPPERS }>;

// The renderer turns a line break inside text or code into something else (a soft break's
// trimmed spaces, a space in code, a break where the writer's lines are kept), so text with one
// goes its way.
const LINE_BREAK = /[\r\n]/;

function isPlain(node: PhrasingContent): node is Plain {
  switch (node.type) {
    case 'text':
    case 'inlineCode':
      return !LINE_BREAK.test(node.value);
    case 'emphasis':
    case 'strong':
    case 'delete':
      return node.children.every(isPlain);
    default:
      return false;
  }
}

/** The block's paragraph, when the block is one paragraph of text, emphasis, strong, struck text and code on one line. */
export function plainParagraph(tree: Root): Paragraph | null {
  const only = tree.children.length === 1 ? tree.children[0] : undefined;
  return only?.type === 'paragraph' && only.children.every(isPlain) ? only : null;
}

function draw(node: Plain, key: number): ReactNode {
  if (node.type === 'text') return node.value;
  if (node.type === 'inlineCode') return <code key={key}>{node.value}</code>;
  const Wrapper = WRAPPERS[node.type];
  return <Wrapper key={key}>{(node.children as Plain[]).map(draw)}</Wrapper>;
}

/** The paragraph as the renderer would draw it. */
export function PlainParagraph({ paragraph }: { paragraph: Paragraph }) {
  return <p>{(paragraph.children as Plain[]).map(draw)}</p>;
}
