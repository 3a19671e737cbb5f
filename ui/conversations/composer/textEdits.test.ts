import { describe, expect, it } from 'vitest';
import {
  backspaceMarker,
  blankAfterMarker,
  continueList,
  insertLink,
  remainderAfterSend,
  renumberAfterCaret,
  toggleWrap,
  withTextBack,
  type TextState,
} from './textEdits';

/** Writes a state with "|" marking the caret, or "[" and "]" marking a selection. */
function at(marked: string): TextState {
  const caret = marked.indexOf('|');
  if (caret >= 0) return { text: marked.replace('|', ''), start: caret, end: caret };
  const start = marked.indexOf('[');
  const end = marked.indexOf(']') - 1;
  return { text: marked.replace('[', '').replace(']', ''), start, end };
}

function show(state: TextState | null): string | null {
  if (!state) return null;
  const { text, start, end } = state;
  return start === end ? text.slice(0, start) + '|' + text.slice(start) : `${text.slice(0, start)}[${text.slice(start, end)}]${text.slice(end)}`;
}

describe('formatting keys', () => {
  it.each([
    ['wraps the selection', 'a [word] b', '**', 'bold', 'a **[word]** b'],
    ['inserts the placeholder selected', 'a |', '**', 'bold', 'a **[bold]**'],
    ['unwraps a selection that holds the markers', 'a [**word**] b', '**', 'bold', 'a [word] b'],
    ['unwraps markers right outside the selection', 'a **[word]** b', '**', 'bold', 'a [word] b'],
    ['strikes through', '[gone]', '~~', 'strike', '~~[gone]~~'],
    ['marks code', 'run [ls]', '`', 'code', 'run `[ls]`'],
  ])('%s', (_name, before, marker, placeholder, after) => {
    expect(show(toggleWrap(at(before), marker, placeholder))).toBe(after);
  });

  it('turns the selection into a link with the target selected', () => {
    const linked = insertLink(at('see [docs]'));
    expect(linked.text).toBe('see [docs](url)');
    expect(linked.text.slice(linked.start, linked.end)).toBe('url');
    expect(insertLink(at('|')).text).toBe('[text](url)');
  });
});

describe('lists', () => {
  it.each([
    ['a number and "." then a blank start an indented item', '1.|', '  1. |'],
    ['a lone "-" then a blank starts a bullet', 'x\n-|', 'x\n  • |'],
    ['an ordinary blank is left alone', 'word|', null],
  ])('%s', (_name, before, after) => {
    expect(show(blankAfterMarker(at(before)))).toBe(after);
  });

  it.each([
    ['continues a numbered item', '  1. first|', '  1. first\n  2. |'],
    ['continues a bullet item', '  • milk|', '  • milk\n  • |'],
    ['keeps at least two blanks of indentation', '1. one|', '1. one\n  2. |'],
    ['removes the marker of an empty item', '  1. a\n  2. b\n  3. |', '  1. a\n  2. b\n|'],
    ['is a plain line break outside lists', 'hello|', null],
  ])('Shift+Enter %s', (_name, before, after) => {
    expect(show(continueList(at(before)))).toBe(after);
  });

  it('Backspace after a bare marker removes it', () => {
    expect(show(backspaceMarker(at('  • |')))).toBe('|');
    expect(show(backspaceMarker(at('  3. |')))).toBe('|');
    expect(backspaceMarker(at('  3. x|'))).toBeNull();
  });

  it('renumbers the items after the caret at the same indentation, passing over deeper lines', () => {
    const state = at('  1. a\n  2. new|\n  2. b\n    - note\n  3. c\nafter\n  9. other list');
    expect(renumberAfterCaret(state).text).toBe('  1. a\n  2. new\n  3. b\n    - note\n  4. c\nafter\n  9. other list');
  });
});

describe('the box around a send that takes a while', () => {
  it.each([
    ['nothing typed since', 'see file', 'see file', ''],
    ['a new line typed after it', 'see file\nand this', 'see file', 'and this'],
    ['the sent part edited meanwhile', 'see the file', 'see file', 'see the file'],
    ['a command picked meanwhile', '/status', 'see file', '/status'],
  ])('after the send, with %s, keeps %j', (_case, current, sent, kept) => {
    expect(remainderAfterSend(current, sent)).toBe(kept);
  });

  it.each([
    ['an empty box', '', 'hello', 'hello'],
    ['a box still holding it', 'hello', 'hello', 'hello'],
    ['text typed since', 'and more', 'hello', 'hello\nand more'],
  ])('a failed send hands the text back into %s', (_case, current, sent, after) => {
    expect(withTextBack(current, sent)).toBe(after);
  });
});
