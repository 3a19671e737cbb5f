// Preparing Markdown before it is rendered: table rows the stream ran together are repaired,
// half-received tables are held back while the message streams, chart blocks are taken out, and
// the rest is split into blocks so a streamed piece re-renders only the block that changed.

const SEPARATOR_CELL = /^\s*:?-+:?\s*$/;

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

/** While streaming, a table shows nothing of itself until its separator row has arrived. */
export function holdBackTable(lines: string[]): string[] {
  const out = [...lines];
  const last = () => (out.length ? out[out.length - 1].trim() : '');
  if (last().startsWith('|') && !isTableRow(last())) out.pop();
  if (out.length && isTableRow(out[out.length - 1]) && !(out.length >= 2 && isTableRow(out[out.length - 2]))) {
    out.pop();
  }
  return out;
}

export type MarkdownBlock = { kind: 'markdown'; text: string } | { kind: 'chart'; body: string };

const FENCE = /^\s{0,3}(`{3,}|~{3,})\s*([^`\s]*)/;

/** Repairs tables, takes out chart blocks and splits the rest at blank lines outside code fences. */
export function markdownBlocks(text: string, streaming: boolean): MarkdownBlock[] {
  let lines = text.split('\n').flatMap((line) => repairTableRow(line).split('\n'));
  if (streaming) lines = holdBackTable(lines);
  const blocks: MarkdownBlock[] = [];
  let current: string[] = [];
  const flush = () => {
    if (current.some((l) => l.trim() !== '')) blocks.push({ kind: 'markdown', text: current.join('\n') });
    current = [];
  };
  for (let i = 0; i < lines.length; i += 1) {
    const line = lines[i];
    const fence = FENCE.exec(line);
    if (fence) {
      const marker = fence[1];
      let end = i + 1;
      while (end < lines.length && !lines[end].trim().startsWith(marker)) end += 1;
      const body = lines.slice(i + 1, end);
      if (fence[2].toLowerCase() === 'chart') {
        // A chart still arriving is drawn once its fence closes.
        if (end < lines.length || !streaming) {
          flush();
          blocks.push({ kind: 'chart', body: body.join('\n') });
        }
      } else {
        flush();
        current = [line, ...body];
        if (end < lines.length) current.push(lines[end]);
        flush();
      }
      i = end;
      continue;
    }
    if (line.trim() === '') flush();
    else current.push(line);
  }
  flush();
  return blocks;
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
