import { tests as examples, text as specText } from 'commonmark-spec';
import { describe, expect, it } from 'vitest';
import { renderBlocks, splitMarkdown, type MarkdownSplit } from './markdownSplit';

const texts = (split: MarkdownSplit) => renderBlocks(split, false).map((block) => block.text);

/** What a split renders: each block's text and tree, without the tree's source positions. */
const rendering = (split: MarkdownSplit) =>
  JSON.stringify(renderBlocks(split, false), (key, value: unknown) => (key === 'position' ? undefined : value));

/** Splits a text as a stream delivers it: cut at the given places, each split built on the one before. */
function streamed(text: string, cuts: Iterable<number>): MarkdownSplit {
  let split: MarkdownSplit | undefined;
  for (const cut of cuts) split = splitMarkdown(text.slice(0, cut), split);
  return splitMarkdown(text, split);
}

/** Where a line's meaning can still change: after its first character, at its end, after its line ending. */
function* lineCuts(text: string): Generator<number> {
  for (let start = 0; start < text.length; ) {
    const newline = text.indexOf('\n', start);
    const end = newline < 0 ? text.length : newline;
    if (end > start + 1) yield start + 1;
    yield end;
    if (newline < 0) return;
    yield newline + 1;
    start = newline + 1;
  }
}

function* evenCuts(text: string, sizes: readonly number[]): Generator<number> {
  for (let at = 0, i = 0; at < text.length; i += 1) {
    at = Math.min(text.length, at + sizes[i % sizes.length]);
    yield at;
  }
}

describe('splitting', () => {
  it('cuts only where a top-level block ends', () => {
    const reply = '1. Install:\n\n   ```sh\n   npm install\n   ```\n\n2. Run it.\n\nDone.';
    expect(texts(splitMarkdown(reply))).toEqual([
      '1. Install:\n\n   ```sh\n   npm install\n   ```\n\n2. Run it.\n\n',
      'Done.',
    ]);
  });

  it('gives every block that may use a reference the definitions made anywhere in the text', () => {
    const text = 'See [the notes][n].\n\nPlain.\n\n[n]: https://example.org/a<b> "The & notes"';
    expect(texts(splitMarkdown(text))).toEqual([
      '[n]: <https://example.org/a\\<b\\>> "The \\& notes"\n\nSee [the notes][n].\n\n',
      'Plain.\n\n',
      '[n]: <https://example.org/a\\<b\\>> "The \\& notes"\n\n[n]: https://example.org/a<b> "The & notes"',
    ]);
  });

  it('keeps a text with footnotes whole', () => {
    const text = 'A claim.[^1]\n\nMore.\n\n[^1]: The source.';
    expect(texts(splitMarkdown(text))).toEqual([text]);
  });

  it.each([
    ['a number that becomes the next item of a list', '1. a\n\n1', '. b'],
    ['a definition whose title arrives on the next line', '[x]: /u\n"ti', 'tle"\n\n[x]'],
    ['a fence that closes', '```\ncode\n\n``', '`\n\nafter'],
  ])('while streaming, reparses what later text can change: %s', (_name, first, rest) => {
    const earlier = splitMarkdown(first);
    expect(rendering(splitMarkdown(first + rest, earlier))).toBe(rendering(splitMarkdown(first + rest)));
  });

  it('keeps the blocks that later text cannot change', () => {
    // "Fo" may yet become anything; "Three." is whole, so what stands before it is settled.
    const earlier = splitMarkdown('One.\n\nTwo.\n\nThree.\n\nFo');
    const later = splitMarkdown('One.\n\nTwo.\n\nThree.\n\nFour.', earlier);
    expect(later.blocks.slice(0, 2)).toEqual(earlier.blocks.slice(0, 2));
    expect(later.blocks[0]).toBe(earlier.blocks[0]);
    expect(later.blocks[1]).toBe(earlier.blocks[1]);
    expect(later.blocks[2]).not.toBe(earlier.blocks[2]);
  });
});

describe('splitting while streaming', () => {
  it('ends with the same blocks as splitting the finished text, on every CommonMark example cut around every line end', { timeout: 60_000 }, () => {
    for (const example of examples) {
      const once = splitMarkdown(example.markdown);
      expect(rendering(streamed(example.markdown, lineCuts(example.markdown))), `example ${example.number}`).toBe(rendering(once));
    }
  });

  it('ends with the same blocks on a long document streamed in uneven pieces', { timeout: 60_000 }, () => {
    const sizes = [20, 140, 1600, 60, 4000, 300];
    const once = splitMarkdown(specText);
    expect(once.blocks.length).toBeGreaterThan(500);
    expect(rendering(streamed(specText, evenCuts(specText, sizes)))).toBe(rendering(once));
  });
});
