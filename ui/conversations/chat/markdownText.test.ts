import { describe, expect, it } from 'vitest';
import { renderBlocks, splitMarkdown } from './markdownSplit';
import { promptedLines, repairTableRow } from './markdownText';

/** The Markdown a text is rendered from, its blocks put back together. */
const shown = (text: string, streaming: boolean) => renderBlocks(splitMarkdown(text), streaming).map((b) => b.text).join('').trimEnd();

describe('table rows', () => {
  it.each([
    ['a header, separator and row run together', '| A | B | --- | --- | x | y |', '| A | B |\n| --- | --- |\n| x | y |'],
    ['an incomplete rest is dropped', '| A | B |---|---| x |', '| A | B |\n| --- | --- |'],
    ['rows run together at blank cells', '| a | b || c | d |', '| a | b |\n| c | d |'],
    ['a whole separator row stays', '|---|:---:|', '|---|:---:|'],
    ['a row of one cell stays', '| just one |', '| just one |'],
    ['an ordinary row stays', '| a | b | c |', '| a | b | c |'],
  ])('%s', (_name, line, repaired) => {
    expect(repairTableRow(line)).toBe(repaired);
  });

  const runTogether = '| A | B | --- | --- | x | y |';
  it.each([
    ['outside code', `Scores:\n\n${runTogether}`, 'Scores:\n\n| A | B |\n| --- | --- |\n| x | y |'],
    ['in a backtick fence', `\`\`\`\n${runTogether}\n\`\`\``, null],
    ['in a tilde fence with a language', `~~~markdown\n${runTogether}\n~~~\nafter`, null],
    ['in a fence of a list item indented four blanks', `10. Install:\n\n    \`\`\`sh\n    echo '| a | b || c | d |'\n    \`\`\``, null],
    ['in a fence inside a quote', `> \`\`\`\n> ${runTogether}\n> \`\`\``, null],
    ['in indented code', `Rows:\n\n    ${runTogether}`, null],
    ['in a fence that has not closed', `\`\`\`\n${runTogether}`, null],
    ['with Windows line endings in a fence', `\`\`\`\r\n${runTogether}\r\n\`\`\`\r\n`, null],
  ])('are repaired only outside code: %s', (_name, text, repaired) => {
    expect(renderBlocks(splitMarkdown(text), false).map((b) => b.text).join('')).toBe(repaired ?? text);
  });
});

describe('a table while it streams', () => {
  it.each([
    ['a header alone', 'Intro\n\n| A | B |', 'Intro'],
    ['a header alone with its line ended', 'Intro\n\n| A | B |\n', 'Intro'],
    ['a header under a line of text', 'Intro:\n| A | B |\n', 'Intro:'],
    ['a separator half received', 'Intro:\n| A | B |\n|---|--', 'Intro:'],
    ['a separator with too few cells', 'Intro\n\n| A | B |\n| --- |', 'Intro'],
    ['a separator with too few cells, its line ended', 'Intro\n\n| A | B |\n| --- |\n', 'Intro'],
    ['a row still arriving', '| A | B |\n|---|---|\n| x | y', '| A | B |\n|---|---|'],
    ['a row whose line ended', '| A | B |\n|---|---|\n| x | y\n', '| A | B |\n|---|---|\n| x | y'],
    ['a separator complete once its line ends', '| A | B |\n|---|--\n', '| A | B |\n|---|--'],
    ['pipes inside a code block', '```\n| A | B |', '```\n| A | B |'],
    ['a chart whose fence is still open', 'Sales:\n\n```chart\n{"type": "bar", "data": [', 'Sales:'],
  ])('%s', (_name, text, expected) => {
    expect(shown(text, true)).toBe(expected);
  });

  it('shows everything once the message is finished', () => {
    expect(shown('Intro\n\n| A | B |', false)).toBe('Intro\n\n| A | B |');
  });
});

describe('shell prompts', () => {
  it('marks commands and leaves continuation lines without a prompt', () => {
    const lines = promptedLines('npm install \\\n  --save react\n\nls | \n  wc -l\necho hi\n', 'bash');
    expect(lines.map((l) => l.prompt)).toEqual(['$', null, null, '$', null, '$']);
  });

  it('uses "PS>" for PowerShell and nothing for other languages', () => {
    expect(promptedLines('Get-Item .', 'pwsh')[0]?.prompt).toBe('PS>');
    expect(promptedLines('let a = 1', 'ts')[0]?.prompt).toBeNull();
  });
});
