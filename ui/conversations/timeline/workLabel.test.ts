import { describe, expect, it } from 'vitest';
import { briefOf } from './tools';
import type { ToolCall } from './types';
import { workLabel } from './workLabel';

const call = (name: string, input: Record<string, unknown> = {}): ToolCall => ({
  name,
  status: 'done',
  brief: briefOf(name, input),
});

describe('workLabel', () => {
  it.each<[string, ToolCall[], number, boolean, string]>([
    ['described command, live', [call('Bash', { description: 'run the tests' })], 0, true, 'Running the tests'],
    ['described command, finished', [call('Bash', { description: 'run the tests' })], 0, false, 'Ran the tests'],
    ['capitalised verb', [call('Bash', { description: 'Copy files over' })], 0, false, 'Copied files over'],
    ['verb not in the table', [call('Bash', { description: 'npm ci' })], 0, true, 'npm ci'],
    ['single read', [call('Read', { file_path: '/a/notes.md' })], 0, true, 'Reading notes.md'],
    ['single write', [call('Write', { file_path: 'new.ts' })], 0, false, 'Created new.ts'],
    ['single search falls back to counts', [call('Grep', { pattern: 'x', path: 'src/a.ts' })], 0, false, 'Searched 1 pattern'],
    [
      'three reads and a search',
      [call('Read'), call('Read'), call('Read'), call('Grep')],
      0,
      false,
      'Read 3 files, searched 1 pattern',
    ],
    [
      'every counted kind in order',
      [call('WebSearch'), call('WebFetch'), call('Write'), call('Edit'), call('Bash'), call('Glob'), call('Read')],
      0,
      true,
      'Reading 1 file, searching 1 pattern, running 1 command, editing 1 file, creating 1 file, fetching 1 page, searching the web',
    ],
    ['web searches repeated', [call('WebSearch'), call('WebSearch')], 0, false, 'Searched the web 2 times'],
    ['notes with a single call', [call('Read', { file_path: 'x.md' })], 2, false, 'Read 1 file, loaded 2 notes'],
    ['notes alone', [], 1, true, 'Loading 1 note'],
    [
      'other tools by display name, first appearance order',
      [call('mcp__srv__open_file'), call('Skill'), call('mcp__srv__open_file')],
      0,
      false,
      'Used Open File 2 times, used Skill',
    ],
    ['nothing', [], 0, false, ''],
  ])('%s', (_name, calls, notes, live, expected) => {
    expect(workLabel(calls, notes, live)).toBe(expected);
  });

  it('uses the kind of the stored brief over the name', () => {
    const renamed: ToolCall = { name: 'CustomReader', status: 'done', brief: { kind: 'read' } };
    expect(workLabel([renamed, renamed], 0, false)).toBe('Read 2 files');
  });
});
