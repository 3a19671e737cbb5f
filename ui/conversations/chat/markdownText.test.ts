import { describe, expect, it } from 'vitest';
import { holdBackTable, markdownBlocks, promptedLines, repairTableRow } from './markdownText';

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

  it('while streaming, a table shows nothing until its separator row arrives', () => {
    expect(holdBackTable(['Intro', '| A | B |'])).toEqual(['Intro']);
    expect(holdBackTable(['Intro', '| A | B |', '|---|--'])).toEqual(['Intro']);
    expect(holdBackTable(['| A | B |', '|---|---|', '| x | y'])).toEqual(['| A | B |', '|---|---|']);
    expect(markdownBlocks('Intro\n\n| A | B |', true)).toEqual([{ kind: 'markdown', text: 'Intro' }]);
    expect(markdownBlocks('Intro\n\n| A | B |', false)).toHaveLength(2);
  });
});

describe('blocks', () => {
  it('splits at blank lines outside code fences and takes chart blocks out', () => {
    const text = 'One\n\n```js\na\n\nb\n```\n\n```chart\n{"type":"bar"}\n```\nTwo';
    expect(markdownBlocks(text, false)).toEqual([
      { kind: 'markdown', text: 'One' },
      { kind: 'markdown', text: '```js\na\n\nb\n```' },
      { kind: 'chart', body: '{"type":"bar"}' },
      { kind: 'markdown', text: 'Two' },
    ]);
  });

  it('a chart still arriving waits for its closing fence', () => {
    expect(markdownBlocks('```chart\n{"type":', true)).toEqual([]);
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
