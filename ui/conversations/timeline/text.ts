// Pure rules for streamed text: time stamps, joining pieces, load markers and
// the service's code-point positions.

const DATE_THEN_BLANK = /^(\d{4}-\d{2}-\d{2}) (?=\d)/;
const ENDS_WITH_ZONE = /(?:Z|[+-]\d{2}:?\d{2})$/;
const HAS_TIME = /T\d/;

/** Milliseconds since the epoch, or null. A date-time without a zone is read as UTC. */
export function parseStamp(text: string | null | undefined): number | null {
  if (!text) return null;
  let value = text.trim();
  if (!value) return null;
  value = value.replace(DATE_THEN_BLANK, '$1T');
  if (!ENDS_WITH_ZONE.test(value) && HAS_TIME.test(value)) value += 'Z';
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}

const TABLE_ROW = /^\|.+\|$/;
const TABLE_SEPARATOR = /^\|[\s\-:|]+\|$/;
const SENTENCE_END_MARKS = '.!?:*';
const PARAGRAPH_START = /^(?:[A-ZÀ-Ü#*\->1-9]|🔴|🟡|🟢|⚠|📊|💡|✅|❌)/u;

/**
 * Ends with ".", "!", "?", ":" or "*", trailing blanks allowed. Looks at the end only: a regular
 * expression anchored at the end scans the whole text, and a reply grows by thousands of pieces.
 */
function endsSentence(text: string): boolean {
  const trimmed = text.trimEnd();
  return trimmed !== '' && SENTENCE_END_MARKS.includes(trimmed[trimmed.length - 1]);
}

/**
 * Joins a streamed piece onto the text so far. Pieces arrive without the line
 * breaks that Markdown tables and paragraphs need; this puts them back.
 */
export function smartAppend(previous: string, piece: string): string {
  if (!previous) return piece;
  if (!piece) return previous;
  if (previous.endsWith('\n') || piece.startsWith('\n')) return previous + piece;

  const last = previous.slice(previous.lastIndexOf('\n') + 1).trim();
  const isTableLine = TABLE_ROW.test(last) || TABLE_SEPARATOR.test(last);
  const rest = piece.trimStart();
  const pipe = rest.startsWith('|');

  // A row cut in the middle: the piece continues it.
  if (last.startsWith('|') && !last.endsWith('|')) return previous + piece;
  if ((isTableLine || previous.trimEnd().endsWith('|')) && pipe) return `${previous}\n${piece}`;
  if (isTableLine) return previous + piece;
  if ((endsSentence(previous) && PARAGRAPH_START.test(rest)) || pipe) {
    return `${previous}\n\n${piece}`;
  }
  return previous + piece;
}

const COMPLETE_LOAD_MARKER = /(?:\[\[|⟦)\s*load\s*:[\s\S]*?(?:\]\]|⟧)/gi;
const PARTIAL_LOAD_MARKER_AT_END = /(?:\[\[?|⟦)\s*(?:l(?:o(?:a(?:d)?)?)?)?\s*(?::[^\]]*\]?)?$/i;

/** Removes the service's load markers, and a half-received one at the very end. */
export function stripLoadSentinels(text: string): string {
  return text.replace(COMPLETE_LOAD_MARKER, '').replace(PARTIAL_LOAD_MARKER_AT_END, '');
}

/**
 * The service counts positions in code points; strings here are UTF-16. Past
 * the end of the text each missing step counts one unit.
 */
export function codePointOffsetToIndex(text: string, offset: number): number {
  if (!(offset > 0)) return offset;
  let index = 0;
  let steps = 0;
  while (steps < offset && index < text.length) {
    const cp = text.codePointAt(index) as number;
    index += cp > 0xffff ? 2 : 1;
    steps += 1;
  }
  return index + (offset - steps);
}

/** Code-point aware cut: more than `n` code points keep `n`−1 and gain "…". */
export function cutText(text: string, n: number): string {
  const points = Array.from(text);
  if (points.length <= n) return text;
  return points.slice(0, Math.max(0, n - 1)).join('') + '…';
}

export function codePointLength(text: string): number {
  return Array.from(text).length;
}
