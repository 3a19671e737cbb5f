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

const SENTENCE_END_MARKS = '.!?:*';
const PARAGRAPH_START = /^(?:[A-ZÀ-Ü#*\->1-9]|🔴|🟡|🟢|⚠|📊|💡|✅|❌)/u;

/**
 * What the joining rule needs to know about the text so far, kept up to date piece by piece so
 * that a growing reply is never read again. "Blank" is what `trim` removes.
 */
export interface TextTail {
  empty: boolean;
  endsWithNewline: boolean;
  /** The last non-blank UTF-16 unit of the whole text, or "". */
  lastNonBlank: string;
  /** The first and last non-blank units of the last line (after its last "\n"), or "". */
  lineFirst: string;
  lineLast: string;
}

/** `trim`'s set: white space and line terminators. */
function isBlank(code: number): boolean {
  if (code <= 32) return code === 32 || (code >= 9 && code <= 13);
  if (code < 160) return false;
  return (
    code === 160 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

/** Moves the tail over the text appended to the text it describes, from `from` on. */
function advanceTail(tail: TextTail, added: string, from = 0): void {
  if (from >= added.length) return;
  for (let i = from; i < added.length; i += 1) {
    const code = added.charCodeAt(i);
    if (code === 10) {
      tail.lineFirst = '';
      tail.lineLast = '';
    } else if (!isBlank(code)) {
      const unit = added[i];
      if (!tail.lineFirst) tail.lineFirst = unit;
      tail.lineLast = unit;
      tail.lastNonBlank = unit;
    }
  }
  tail.empty = false;
  tail.endsWithNewline = added.charCodeAt(added.length - 1) === 10;
}

/** The tail of a whole text; reads its last line, and further back only over blank lines. */
export function tailOf(text: string): TextTail {
  const tail: TextTail = { empty: true, endsWithNewline: false, lastNonBlank: '', lineFirst: '', lineLast: '' };
  if (!text) return tail;
  const lineStart = text.lastIndexOf('\n') + 1;
  advanceTail(tail, text, lineStart);
  tail.empty = false;
  tail.endsWithNewline = text.charCodeAt(text.length - 1) === 10;
  for (let i = lineStart - 1; !tail.lastNonBlank && i >= 0; i -= 1) {
    if (!isBlank(text.charCodeAt(i))) tail.lastNonBlank = text[i];
  }
  return tail;
}

/**
 * What goes between the text so far and a streamed piece: nothing, a line break (a new table
 * row) or two (a new paragraph). Pieces arrive without the line breaks that Markdown tables and
 * paragraphs need; this puts them back.
 *
 * A table line ("|…|" or a separator row) needs no test of its own: it ends in "|", so the text's
 * last non-blank unit is "|"; a piece starting with "|" then gets a line break below, and any
 * other piece is neither a pipe nor after a sentence mark, so it is joined directly.
 */
export function joinerFor(tail: TextTail, piece: string): '' | '\n' | '\n\n' {
  if (tail.empty || !piece) return '';
  if (tail.endsWithNewline || piece.charCodeAt(0) === 10) return '';

  const rest = piece.trimStart();
  const pipe = rest.startsWith('|');

  // A row cut in the middle: the piece continues it.
  if (tail.lineFirst === '|' && tail.lineLast !== '|') return '';
  if (tail.lastNonBlank === '|' && pipe) return '\n';
  const endsSentence = tail.lastNonBlank !== '' && SENTENCE_END_MARKS.includes(tail.lastNonBlank);
  if ((endsSentence && PARAGRAPH_START.test(rest)) || pipe) return '\n\n';
  return '';
}

/** Joins a streamed piece onto the text so far. */
export function smartAppend(previous: string, piece: string): string {
  if (!previous) return piece;
  if (!piece) return previous;
  return previous + joinerFor(tailOf(previous), piece) + piece;
}

/**
 * A live text that grows by streamed pieces. Each piece costs only its own length: the pieces are
 * kept apart and joined when the text is read, and the joining rule looks at the kept tail.
 */
export interface StreamedText {
  append: (piece: string) => void;
  /** The whole text; joins the pieces received since the last read. */
  text: () => string;
}

export function createStreamedText(initial = ''): StreamedText {
  let parts: string[] = initial ? [initial] : [];
  const tail = tailOf(initial);
  return {
    append(piece) {
      if (!piece) return;
      const joiner = joinerFor(tail, piece);
      if (joiner) {
        parts.push(joiner);
        advanceTail(tail, joiner);
      }
      parts.push(piece);
      advanceTail(tail, piece);
    },
    text() {
      if (parts.length > 1) parts = [parts.join('')];
      return parts[0] ?? '';
    },
  };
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
