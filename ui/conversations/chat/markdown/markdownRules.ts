// Small rules of the chat's Markdown: what a link does, and keeping a writer's line breaks.

import type { Nodes, PhrasingContent, Root } from 'mdast';

const OUTSIDE_SCHEMES = new Set(['http:', 'https:', 'mailto:']);
const SCHEME = /^[a-z][a-z\d+.-]*:/i;

export type LinkTarget = { kind: 'outside'; url: string } | { kind: 'anchor' } | { kind: 'text' };

/**
 * What a link in a message does. Web and mail addresses open in the user's browser; a link to a
 * place on the same page (a footnote) scrolls there; anything else — above all a path relative
 * to the agent's files, which the window would resolve against its own pages — is shown as text,
 * so no link can take the window away from the chat.
 */
export function linkTarget(href: string | undefined): LinkTarget {
  if (!href) return { kind: 'text' };
  if (href.startsWith('#')) return { kind: 'anchor' };
  if (!SCHEME.test(href)) return { kind: 'text' };
  try {
    const url = new URL(href);
    return OUTSIDE_SCHEMES.has(url.protocol) ? { kind: 'outside', url: url.href } : { kind: 'text' };
  } catch {
    return { kind: 'text' };
  }
}

/** The node with every line break inside its text shown as a break; untouched parts are shared, not copied. */
function withBreaks<T extends Nodes>(node: T): T {
  if (!('children' in node)) return node;
  let changed = false;
  const children: Nodes[] = [];
  for (const child of node.children as Nodes[]) {
    if (child.type !== 'text' || !/[\r\n]/.test(child.value)) {
      const next = withBreaks(child);
      changed ||= next !== child;
      children.push(next);
      continue;
    }
    changed = true;
    child.value.split(/\r\n|\r|\n/).forEach((value, i) => {
      if (i > 0) children.push({ type: 'break' } satisfies PhrasingContent);
      if (value) children.push({ type: 'text', value });
    });
  }
  return changed ? { ...node, children } : node;
}

/** A remark plugin: every line break inside a paragraph shows as one, as the writer typed it. */
export function remarkLineBreaks() {
  return (tree: Root) => withBreaks(tree);
}
