// Line rules applied to Markdown before it is rendered: table rows the stream ran together are
// repaired, and while a message streams a table shows nothing of itself until its separator row
// has arrived. Code is never touched: a copied code block is exactly what the agent wrote.

const SEPARATOR_CELL = /^\s*:?-+:?\s*$/;

/** One line of Markdown source: its text, the line ending after it ('' at the end) and whether code holds it. */
export interface SourceLine {
  text: string;
  end: string;
  code: boolean;
}

/** Cuts a text into lines, keeping each line ending as it was written. */
export function sourceLines(text: string, isCode: (index: number) => boolean = () => false): SourceLine[] {
  const pieces = text.split(/(\r\n|\r|\n)/);
  const lines: SourceLine[] = [];
  for (let i = 0; i < pieces.length; i += 2) {
    lines.push({ text: pieces[i], end: pieces[i + 1] ?? '', code: isCode(i / 2) });
  }
  return lines;
}

export function joinLines(lines: readonly SourceLine[]): string {
  return lines.map((line) => line.text + line.end).join('');
}

function isTableRow(line: string): boolean {
  const t = line.trim();
  return t.length >= 2 && t.startsWith('|') && t.endsWith('|');
}

function rowOf(cells: readonly string[]): string {
  return `| ${cells.map((c) => c.trim()).join(' | ')} |`;
}

/** Cuts a table row that holds several rows run together back into separate rows. */
export function repairTableRow(line: string): string {
  if (!isTableRow(line)) return line;
  const t = line.trim();
  const cells = t.slice(1, -1).split('|');
  if (cells.length === 1) return line;
  const separators = cells.map((c) => SEPARATOR_CELL.test(c));
  const some = separators.some(Boolean);
  const all = separators.every(Boolean);
  if (some && !all) {
    const first = separators.indexOf(true);
    let run = 0;
    while (separators[first + run]) run += 1;
    if (run >= 2) {
      const rows: string[] = [];
      for (let at = 0; at + run <= cells.length; at += run) rows.push(rowOf(cells.slice(at, at + run)));
      if (rows.length > 1) return rows.join('\n');
    }
  }
  if (cells.length > 4 && cells.some((c) => c.trim() === '')) {
    const rows: string[][] = [];
    let current: string[] = [];
    for (const cell of cells) {
      if (cell.trim() === '') {
        if (current.length) rows.push(current);
        current = [];
      } else {
        current.push(cell);
      }
    }
    if (current.length) rows.push(current);
    if (rows.length > 1) return rows.map(rowOf).join('\n');
  }
  return line;
}

/** Repairs every table row that is not code; a repaired row becomes several lines. */
export function repairTableRows(lines: readonly SourceLine[]): SourceLine[] {
  return lines.flatMap((line) => {
    if (line.code) return [line];
    const rows = repairTableRow(line.text).split('\n');
    if (rows.length === 1) return [line];
    return rows.map((text, i) => ({ text, end: i === rows.length - 1 ? line.end : '\n', code: false }));
  });
}

/** The cells of a row, with or without its outer pipes. */
function cellsOf(line: string): string[] {
  let t = line.trim();
  if (t.startsWith('|')) t = t.slice(1);
  if (t.endsWith('|') && !t.endsWith('\\|')) t = t.slice(0, -1);
  return t.split('|');
}

function isSeparatorFor(header: string, separator: string): boolean {
  const cells = cellsOf(separator);
  return cells.length === cellsOf(header).length && cells.every((c) => SEPARATOR_CELL.test(c));
}

/**
 * While a message streams, a table shows nothing of itself until its separator row has arrived:
 * table lines at the end without a complete separator under their header are left out, and so is
 * a last row still being received. Trailing blank lines do not count as text received.
 */
export function holdBackTable(lines: readonly SourceLine[]): SourceLine[] {
  let received = lines.length;
  while (received > 0 && lines[received - 1].text.trim() === '' && !lines[received - 1].code) received -= 1;
  const isPipeLine = (line: SourceLine) => !line.code && line.text.trim().startsWith('|');
  if (received === 0 || !isPipeLine(lines[received - 1])) return [...lines];
  let end = received;
  // A row is still arriving until its line ends.
  if (end === lines.length && lines[end - 1].end === '' && !isTableRow(lines[end - 1].text)) end -= 1;
  let start = end;
  while (start > 0 && isPipeLine(lines[start - 1])) start -= 1;
  const separated = end - start >= 2 && isSeparatorFor(lines[start].text, lines[start + 1].text);
  const cut = separated ? end : start;
  if (cut === received) return [...lines];
  const kept = lines.slice(0, cut);
  if (kept.length > 0) kept[kept.length - 1] = { ...kept[kept.length - 1], end: '' };
  return kept;
}

export type PromptKind = '$' | 'PS>' | null;

const SHELL_LANGUAGES: Record<string, PromptKind> = {
  bash: '$',
  sh: '$',
  zsh: '$',
  shell: '$',
  powershell: 'PS>',
  ps1: 'PS>',
  pwsh: 'PS>',
};

/** Each line of a code block with the prompt it shows: commands in shell languages get one, continuations do not. */
export function promptedLines(code: string, language: string): Array<{ text: string; prompt: PromptKind }> {
  const prompt = SHELL_LANGUAGES[language.toLowerCase()] ?? null;
  const lines = code.replace(/\n$/, '').split('\n');
  let continues = false;
  return lines.map((text) => {
    const shown = prompt && !continues && text.trim() !== '' ? prompt : null;
    const trimmed = text.trimEnd();
    continues = ['\\', '&&', '||', '|', '`'].some((end) => trimmed.endsWith(end));
    return { text, prompt: shown };
  });
}
