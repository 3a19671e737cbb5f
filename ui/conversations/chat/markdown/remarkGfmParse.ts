import { gfmFromMarkdown } from 'mdast-util-gfm';
import { gfm } from 'micromark-extension-gfm';
import type { Processor } from 'unified';

/**
 * GitHub-flavoured Markdown for reading only: tables, task lists, strikethrough, autolinks and
 * footnotes, as the usual plugin reads them, without its Markdown writer. The interface never
 * writes Markdown back, and the writer was a fifth of the parser's code that every start read.
 */
export function remarkGfmParse(this: Processor): void {
  const data = this.data();
  (data.micromarkExtensions ??= []).push(gfm());
  (data.fromMarkdownExtensions ??= []).push(gfmFromMarkdown());
}
