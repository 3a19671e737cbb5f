import { describe, expect, it } from 'vitest';
import { codePointOffsetToIndex, createStreamedText, parseStamp, smartAppend, stripLoadSentinels } from './text';

describe('smartAppend', () => {
  it.each([
    ['empty previous', '', 'Hello', 'Hello'],
    ['empty piece', 'Hello', '', 'Hello'],
    ['line break already there', 'One.\n', 'Two', 'One.\nTwo'],
    ['piece starts with a line break', 'One.', '\nTwo', 'One.\nTwo'],
    ['second table row', '| a | b |', '| 1 | 2 |', '| a | b |\n| 1 | 2 |'],
    ['row after separator', '| a |\n|---|', '| 1 |', '| a |\n|---|\n| 1 |'],
    ['row cut in the middle', '| a | b', ' | c |', '| a | b | c |'],
    ['text after a table row', '| a |', ' more', '| a | more'],
    ['pipe after a line ending in a pipe', 'x |', '| y |', 'x |\n| y |'],
    ['sentence then capital', 'Done.', 'Next step', 'Done.\n\nNext step'],
    ['sentence then heading', 'Done!  ', '  # Title', 'Done!  \n\n  # Title'],
    ['sentence then digit', 'Steps:', '1. First', 'Steps:\n\n1. First'],
    ['sentence then accented capital', 'Fin.', 'École', 'Fin.\n\nÉcole'],
    ['sentence then mark', 'Status:', '✅ all good', 'Status:\n\n✅ all good'],
    ['sentence then a table', 'Here it is:', '| a |', 'Here it is:\n\n| a |'],
    ['sentence then lower case', 'Done.', 'and more', 'Done.and more'],
    ['sentence then zero', 'Version.', '0.5', 'Version.0.5'],
    ['mid-sentence capital', 'Hello', 'World', 'HelloWorld'],
  ])('%s', (_name, previous, piece, expected) => {
    expect(smartAppend(previous, piece)).toBe(expected);
  });
});

// The joining rule as it reads when written with regular expressions over the whole text. The
// rule in the code keeps a summary of the text's end instead; both must agree on every sequence.
function joinedByPatterns(a: string, b: string): string {
  if (!a) return b;
  if (!b) return a;
  if (a.endsWith('\n') || b.startsWith('\n')) return a + b;
  const last = a.slice(a.lastIndexOf('\n') + 1).trim();
  const tableLine = /^\|.+\|$/.test(last) || /^\|[\s\-:|]+\|$/.test(last);
  const rest = b.trimStart();
  const pipe = rest.startsWith('|');
  if (last.startsWith('|') && !last.endsWith('|')) return a + b;
  if ((tableLine || /\|\s*$/.test(a)) && pipe) return `${a}\n${b}`;
  if (tableLine) return a + b;
  const startsParagraph = /^(?:[A-ZÀ-Ü#*\->1-9]|🔴|🟡|🟢|⚠|📊|💡|✅|❌)/u.test(rest);
  if ((/[.!?:*]\s*$/.test(a) && startsParagraph) || pipe) return `${a}\n\n${b}`;
  return a + b;
}

// Fragments that reach every branch: pipes, separator rows, sentence marks, paragraph starts,
// blanks of several kinds (and line terminators that "." does not cross), surrogate pairs.
const FRAGMENTS = [
  '|', ' | ', '|---|', ':-', '-', 'a', 'word', 'A', 'É', '# ', '1', '0', '.', '!', ':', '*', '?', '>',
  ' ', '  ', '\t', '\u00a0', '\r', '\u2028', '\u2029', '\n', '✅', '😀', '⚠️ note', 'x |', '| y',
];

function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

describe('joining streamed text piece by piece', () => {
  it('agrees with the pattern form of the rule on random streams, however the text is read', () => {
    const random = seededRandom(7);
    const pick = () => FRAGMENTS[Math.floor(random() * FRAGMENTS.length)];
    for (let stream = 0; stream < 400; stream += 1) {
      const pieces = Array.from({ length: 1 + Math.floor(random() * 25) }, () => {
        const parts = 1 + Math.floor(random() * 3);
        return Array.from({ length: parts }, pick).join('');
      });
      const resumeAt = Math.floor(random() * pieces.length);

      let expected = '';
      let joined = '';
      const live = createStreamedText();
      let resumed = createStreamedText();
      pieces.forEach((piece, i) => {
        expected = joinedByPatterns(expected, piece);
        joined = smartAppend(joined, piece);
        live.append(piece);
        // Reading the text joins what was kept apart; the next piece must still join correctly.
        if (random() < 0.3) live.text();
        if (i === resumeAt) resumed = createStreamedText(expected);
        else if (i > resumeAt) resumed.append(piece);
      });
      const context = JSON.stringify(pieces);
      expect(joined, context).toBe(expected);
      expect(live.text(), context).toBe(expected);
      expect(resumed.text(), context).toBe(expected);
    }
  });

  it.each([
    ['a pipe after blank lines still starts a row', 'x |\n  ', '| y |', 'x |\n  \n| y |'],
    ['a sentence mark before blank lines still ends the paragraph', 'Done.\n \t', 'Next', 'Done.\n \t\n\nNext'],
  ])('%s', (_name, previous, piece, expected) => {
    expect(smartAppend(previous, piece)).toBe(expected);
    const live = createStreamedText(previous);
    live.append(piece);
    expect(live.text()).toBe(expected);
  });
});

describe('parseStamp', () => {
  it.each([
    ['zone-less date-time is UTC', '2024-05-01 10:20:30', Date.UTC(2024, 4, 1, 10, 20, 30)],
    ['zone-less ISO date-time is UTC', '2024-05-01T10:20:30.5', Date.UTC(2024, 4, 1, 10, 20, 30, 500)],
    ['explicit Z', '2024-05-01T10:20:30Z', Date.UTC(2024, 4, 1, 10, 20, 30)],
    ['offset kept', '2024-05-01T10:20:30+02:00', Date.UTC(2024, 4, 1, 8, 20, 30)],
    ['bare date', '2024-05-01', Date.UTC(2024, 4, 1)],
    ['surrounding blanks', '  2024-05-01 00:00:00  ', Date.UTC(2024, 4, 1)],
    ['empty', '', null],
    ['unreadable', 'yesterday-ish', null],
    ['missing', null, null],
  ])('%s', (_name, input, expected) => {
    expect(parseStamp(input)).toBe(expected);
  });
});

describe('stripLoadSentinels', () => {
  it.each([
    ['complete marker anywhere', 'Before [[load: notes/a.md]] after', 'Before  after'],
    ['bracket form, any case, blanks', 'x⟦ LOAD : y ⟧z', 'xz'],
    ['two markers', '[[load:a]]mid[[load:b]]', 'mid'],
    ['half-received marker at the end', 'Working on it [[lo', 'Working on it '],
    ['half-received marker with text', 'Working [[load: notes/da', 'Working '],
    ['single closing bracket still pending', 'Working [[load: a.md]', 'Working '],
    ['lone opening bracket at the end', 'See [', 'See '],
    ['ordinary link stays', 'See [the docs](http://x) now', 'See [the docs](http://x) now'],
    ['unrelated bracket at the end stays', 'Pick [x', 'Pick [x'],
  ])('%s', (_name, input, expected) => {
    expect(stripLoadSentinels(input)).toBe(expected);
  });
});

describe('codePointOffsetToIndex', () => {
  it.each([
    ['letter, astral character, letter: 2 code points are 3 units', 'a😀b', 2, 3],
    ['after the astral character', 'a😀b', 3, 4],
    ['plain text', 'hello', 3, 3],
    ['past the end adds one unit per step', 'a😀', 5, 6],
    ['zero unchanged', 'abc', 0, 0],
    ['negative unchanged', 'abc', -2, -2],
  ])('%s', (_name, text, offset, expected) => {
    expect(codePointOffsetToIndex(text, offset)).toBe(expected);
  });
});
