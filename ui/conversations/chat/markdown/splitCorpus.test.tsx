// A finished reply is drawn block by block (so a streamed piece redraws only the block it lands
// in); the blocks must add up to exactly what the whole text renders as. Checked on every example
// of the CommonMark specification, through the chat's own plugins, sanitiser and element overrides.

import ReactMarkdown from 'react-markdown';
import { renderToStaticMarkup } from 'react-dom/server';
import { tests as examples } from 'commonmark-spec';
import { describe, expect, it } from 'vitest';
import { renderBlocks, splitMarkdown } from '../markdownSplit';
import { Markdown, markdownOptions, markdownOptionsWithLineBreaks } from './Markdown';

/**
 * Rendered blocks as markup, without what differs only in how they were put together: the
 * whitespace text React leaves between top-level blocks and the image preload hints it hoists.
 */
function blockHtml(host: Element): string {
  for (const node of [...host.childNodes]) {
    const blank = node.nodeType === Node.TEXT_NODE && (node.textContent ?? '').trim() === '';
    if (blank || (node instanceof HTMLLinkElement && node.rel === 'preload')) node.remove();
  }
  return host.innerHTML;
}

function rendered(markup: string): HTMLElement {
  const host = document.createElement('div');
  host.innerHTML = markup;
  return host;
}

function whole(text: string, lineBreaks = false): string {
  const options = lineBreaks ? markdownOptionsWithLineBreaks : markdownOptions;
  return blockHtml(rendered(renderToStaticMarkup(<ReactMarkdown {...options}>{text}</ReactMarkdown>)));
}

function split(text: string, streaming = false, lineBreaks = false): string {
  const host = rendered(renderToStaticMarkup(<Markdown text={text} streaming={streaming} lineBreaks={lineBreaks} />));
  return blockHtml(host.querySelector(':scope > .markdown') ?? host);
}

describe('a finished reply drawn in blocks renders as its whole text', () => {
  it('holds the whole CommonMark example corpus', () => {
    expect(examples.length).toBeGreaterThan(600);
  });

  it.each(examples.map((example) => [example.number, example.section, example.markdown] as const))(
    'example %i (%s)',
    (_number, _section, markdown) => {
      expect(split(markdown)).toBe(whole(markdown));
    },
  );
});

describe('GitHub’s extensions drawn from the blocks’ trees render as in the whole text', () => {
  it.each([
    ['a table', '| A | B |\n|:--|--:|\n| 1 | ~~2~~ |\n\nAfter.'],
    ['struck text', 'Keep ~~this~~ and ~that~.'],
    ['a task list', '- [x] done\n- [ ] open\n\nNext.'],
    ['footnotes', 'A claim.[^1] Another.[^note]\n\n[^1]: The source.\n\n[^note]: A note with **bold**.'],
    ['bare addresses', 'See www.example.com or https://example.org/x and mail me@example.com.'],
  ])('%s', (_what, markdown) => {
    expect(split(markdown)).toBe(whole(markdown));
  });
});

describe('a user’s message, its line breaks kept, drawn in blocks renders as its whole text', () => {
  it.each([
    ['plain words', 'Can you summarise my week?'],
    ['emphasis, code and struck text', 'Look at **item 4**, its `settings` and ~~the old~~ *new* ones.'],
    ['lines of their own', 'first line  \nsecond *line*\nthird'],
    ['paragraphs', 'Hi\n\nthere **you**\n\n- a list'],
  ])('%s', (_what, markdown) => {
    expect(split(markdown, false, true)).toBe(whole(markdown, true));
  });
});

describe('a reply drawn while it streams renders as the text it shows', () => {
  it('at every character of a reply with tables', { timeout: 60_000 }, () => {
    const reply = 'Intro:\n\n| A | B |\n|:--|--:|\n| 1 | 2 |\n| 3 | `4` |\n\nAfter.\n\n- a list:\n\n  | x | y |\n  |---|---|\n  | 5 | 6 |';
    for (let cut = 1; cut <= reply.length; cut += 1) {
      const text = reply.slice(0, cut);
      const shown = renderBlocks(splitMarkdown(text), true).map((block) => block.text).join('');
      expect(split(text, true), JSON.stringify(text)).toBe(whole(shown));
    }
  });
});
