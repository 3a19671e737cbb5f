import { describe, expect, it } from 'vitest';
import { lineDiff, splitLines, type DiffLine } from './lineDiff';

const show = (lines: DiffLine[]) => lines.map((line) => ({ same: ' ', removed: '-', added: '+' })[line.kind] + line.text);

describe('lineDiff', () => {
  it.each([
    ['an empty text has no lines', '', []],
    ['a trailing break adds no empty line', 'a\nb\n', ['a', 'b']],
    ['CRLF counts as one break', 'a\r\nb', ['a', 'b']],
    ['an inner empty line stays', 'a\n\nb', ['a', '', 'b']],
  ])('splitLines: %s', (_name, text, lines) => {
    expect(splitLines(text)).toEqual(lines);
  });

  it.each([
    ['a new file is all added', '', 'x\ny\n', ['+x', '+y']],
    ['unchanged text', 'a\nb', 'a\nb\n', [' a', ' b']],
    ['a changed middle line', 'a\nb\nc', 'a\nB\nc', [' a', '-b', '+B', ' c']],
    ['an inserted line', 'a\nc', 'a\nb\nc', [' a', '+b', ' c']],
    ['removal is taken first when both ways are as long', 'x\ny', 'y\nx', ['-x', ' y', '+x']],
  ])('%s', (_name, before, after, expected) => {
    expect(show(lineDiff(before, after))).toEqual(expected);
  });

  it('shows a middle too large to compare as all removed, then all added', () => {
    const before = Array.from({ length: 3000 }, (_, i) => `old ${i}`);
    const after = Array.from({ length: 3000 }, (_, i) => `new ${i}`);
    const lines = lineDiff(['head', ...before, 'tail'].join('\n'), ['head', ...after, 'tail'].join('\n'));
    expect(lines).toHaveLength(6002);
    expect(lines[0]).toEqual({ kind: 'same', text: 'head' });
    expect(lines.slice(1, 3001).every((line) => line.kind === 'removed')).toBe(true);
    expect(lines.slice(3001, 6001).every((line) => line.kind === 'added')).toBe(true);
    expect(lines[6001]).toEqual({ kind: 'same', text: 'tail' });
  });
});
