// Text edits of the composer as pure functions over the text and the selection, so the keys'
// rules can be tested without a text box.

export interface TextState {
  text: string;
  start: number;
  end: number;
}

function lineStartOf(text: string, at: number): number {
  return text.lastIndexOf('\n', at - 1) + 1;
}

function lineEndOf(text: string, at: number): number {
  const end = text.indexOf('\n', at);
  return end < 0 ? text.length : end;
}

/**
 * Wraps the selection in `marker`, or removes the markers when the selection already starts and
 * ends with them or they sit right outside it. With nothing selected the placeholder is inserted
 * and selected.
 */
export function toggleWrap(state: TextState, marker: string, placeholder: string): TextState {
  const { text, start, end } = state;
  const m = marker.length;
  const selected = text.slice(start, end);
  if (selected.length >= 2 * m && selected.startsWith(marker) && selected.endsWith(marker)) {
    const inner = selected.slice(m, selected.length - m);
    return { text: text.slice(0, start) + inner + text.slice(end), start, end: start + inner.length };
  }
  if (start >= m && text.slice(start - m, start) === marker && text.slice(end, end + m) === marker) {
    return { text: text.slice(0, start - m) + selected + text.slice(end + m), start: start - m, end: end - m };
  }
  const inner = selected || placeholder;
  return {
    text: text.slice(0, start) + marker + inner + marker + text.slice(end),
    start: start + m,
    end: start + m + inner.length,
  };
}

/** Turns the selection (or "text") into a link and selects the target "url" for typing over. */
export function insertLink(state: TextState): TextState {
  const { text, start, end } = state;
  const label = text.slice(start, end) || 'text';
  const link = `[${label}](url)`;
  const urlAt = start + label.length + 3;
  return { text: text.slice(0, start) + link + text.slice(end), start: urlAt, end: urlAt + 3 };
}

const NUMBERED = /^(\s*)(\d+)\.\s(.*)$/;
const BULLETED = /^(\s*)([-•])\s(.*)$/;

/**
 * A blank typed right after a line that is only "N." or "-" turns the line into an indented list
 * item. Gives null when the blank is an ordinary blank.
 */
export function blankAfterMarker(state: TextState): TextState | null {
  const { text, start, end } = state;
  if (start !== end) return null;
  const lineStart = lineStartOf(text, start);
  const before = text.slice(lineStart, start);
  const numbered = /^(\d+)\.$/.exec(before);
  const item = numbered ? `  ${numbered[1]}. ` : before === '-' ? '  • ' : null;
  if (item === null) return null;
  const caret = lineStart + item.length;
  return { text: text.slice(0, lineStart) + item + text.slice(start), start: caret, end: caret };
}

/** Shift+Enter inside a list item continues the list; on an empty item it removes the marker. Null outside lists. */
export function continueList(state: TextState): TextState | null {
  const { text, start, end } = state;
  const lineStart = lineStartOf(text, start);
  const lineEnd = lineEndOf(text, end);
  const line = text.slice(lineStart, lineEnd);
  const numbered = NUMBERED.exec(line);
  const bulleted = numbered ? null : BULLETED.exec(line);
  const match = numbered ?? bulleted;
  if (!match) return null;
  const [, indent, , rest] = match;
  if (rest.trim() === '') {
    return { text: text.slice(0, lineStart) + text.slice(lineEnd), start: lineStart, end: lineStart };
  }
  const itemIndent = indent.length >= 2 ? indent : '  ';
  const marker = numbered ? `${Number(numbered[2]) + 1}. ` : '• ';
  const insert = `\n${itemIndent}${marker}`;
  const caret = start + insert.length;
  return { text: text.slice(0, start) + insert + text.slice(end), start: caret, end: caret };
}

/** Backspace right after a bare "• " or "N. " marker removes the marker. Null otherwise. */
export function backspaceMarker(state: TextState): TextState | null {
  const { text, start, end } = state;
  if (start !== end) return null;
  const lineStart = lineStartOf(text, start);
  const before = text.slice(lineStart, start);
  if (!/^\s*(•|\d+\.) $/.test(before)) return null;
  return { text: text.slice(0, lineStart) + text.slice(start), start: lineStart, end: lineStart };
}

/**
 * Numbers the items that follow the caret's numbered item at the same indentation consecutively;
 * deeper-indented lines between them are passed over.
 */
export function renumberAfterCaret(state: TextState): TextState {
  const { text, start } = state;
  const lines = text.split('\n');
  let index = text.slice(0, start).split('\n').length - 1;
  const first = NUMBERED.exec(lines[index]);
  if (!first) return state;
  const indent = first[1];
  let number = Number(first[2]);
  let changed = false;
  // Only lines after the caret change, so the selection keeps its offsets.
  for (index += 1; index < lines.length; index += 1) {
    const line = lines[index];
    const match = NUMBERED.exec(line);
    if (match && match[1] === indent) {
      number += 1;
      if (Number(match[2]) !== number) {
        lines[index] = `${indent}${number}. ${match[3]}`;
        changed = true;
      }
    } else if (!(line.length > 0 && /^\s*/.exec(line)![0].length > indent.length)) {
      break;
    }
  }
  return changed ? { ...state, text: lines.join('\n') } : state;
}

export interface EditKey {
  key: string;
  shift: boolean;
  /** Ctrl, or Command on a Mac, without Alt. */
  commandKey: boolean;
}

/**
 * The edit a key makes to the text: the formatting keys, a blank after a list marker, Backspace
 * after a bare marker and Shift+Enter in a list. Null when the key does nothing of its own here.
 */
export function editForKey(key: EditKey, state: TextState): TextState | null {
  if (key.commandKey) {
    const letter = key.key.toLowerCase();
    if (letter === 'b' && !key.shift) return toggleWrap(state, '**', 'bold');
    if (letter === 'i' && !key.shift) return toggleWrap(state, '*', 'italic');
    if (letter === 'e' && !key.shift) return toggleWrap(state, '`', 'code');
    if (letter === 'x' && key.shift) return toggleWrap(state, '~~', 'strike');
    if (letter === 'k' && !key.shift) return insertLink(state);
  }
  if (key.key === ' ' && !key.commandKey) return blankAfterMarker(state);
  if (key.key === 'Backspace') return backspaceMarker(state);
  if (key.key === 'Enter' && key.shift) return continueList(state);
  return null;
}

/**
 * What stays in the box once `sent` has gone out: what was typed after it while the send was
 * under way, or the whole text when the sent part was edited meanwhile.
 */
export function remainderAfterSend(current: string, sent: string): string {
  if (!current.startsWith(sent)) return current;
  return current.slice(sent.length).replace(/^\s+/, '');
}

/** The box after a failed send hands `sent` back, ahead of anything typed since. */
export function withTextBack(current: string, sent: string): string {
  if (current.startsWith(sent)) return current;
  return current.trim() ? `${sent}\n${current}` : sent;
}
