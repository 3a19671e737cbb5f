import { describe, expect, it } from 'vitest';
import { briefOf, keyField, MAX_BRIEF_BYTES, prettifyToolName, toolKind } from './tools';

const bytes = (value: unknown) => new TextEncoder().encode(JSON.stringify(value)).length;
const points = (text: string) => Array.from(text).length;

describe('prettifyToolName and toolKind', () => {
  it.each([
    ['Agent', 'Subagent'],
    ['Task', 'Subagent'],
    ['SkillApproval', 'Skill approval'],
    ['mcp__files__open_file', 'Open File'],
    ['mcp__srv__search docs_now', 'Search Docs Now'],
    ['mcp__srv__', 'mcp__srv__'],
    ['Bash', 'Bash'],
  ])('%s shows as %s', (name, expected) => {
    expect(prettifyToolName(name)).toBe(expected);
  });

  it.each([
    ['NotebookRead', 'read'],
    ['LS', 'search'],
    ['MultiEdit', 'edit'],
    ['WebSearch', 'web'],
    ['mcp__quillmoor_plan__update_plan', 'plan'],
    ['mcp__inter_agent__open_agent_chat', 'ask-agent'],
    ['toString', 'other'],
    ['Unknown', 'other'],
  ])('%s is %s', (name, kind) => {
    expect(toolKind(name)).toBe(kind);
  });
});

describe('briefOf', () => {
  it.each([
    ['not an object', 'Bash', 'ls', { kind: 'command' }],
    [
      'command with description',
      'Bash',
      { command: 'npm test', description: 'Run the tests' },
      { kind: 'command', key: 'npm test', description: 'Run the tests' },
    ],
    [
      'read takes key and base name',
      'Read',
      { file_path: 'C:\\work\\src\\main.ts' },
      { kind: 'read', key: 'C:\\work\\src\\main.ts', file: 'main.ts' },
    ],
    ['key falls through empty fields', 'Grep', { command: '', pattern: 'TODO' }, { kind: 'search', key: 'TODO' }],
    [
      'edit counts lines',
      'Edit',
      { file_path: 'a/b.ts', old_string: 'x', new_string: 'x\ny\nz' },
      { kind: 'edit', key: 'a/b.ts', file: 'b.ts', added: 3, removed: 1 },
    ],
    [
      'multi-edit sums object entries',
      'MultiEdit',
      { file_path: 'b.ts', edits: [{ old_string: 'a\nb', new_string: 'c' }, 'junk', { new_string: '' }] },
      { kind: 'edit', key: 'b.ts', file: 'b.ts', added: 1, removed: 2 },
    ],
    ['write counts content', 'Write', { path: 'dir/new.md/', content: '' }, { kind: 'write', key: 'dir/new.md/', file: 'new.md', added: 0 }],
    [
      'subagent task',
      'Task',
      { description: 'Survey the code', subagent_type: 'explorer' },
      { kind: 'subagent', task: { description: 'Survey the code', type: 'explorer' } },
    ],
    ['subagent without description', 'Agent', { subagent_type: 'x' }, { kind: 'subagent' }],
    [
      'ask-agent strips the address prefix',
      'mcp__inter_agent__open_agent_chat',
      { agent: 'agent:scout', goal: 'Find the bug' },
      { kind: 'ask-agent', ask: { agent: 'scout', goal: 'Find the bug' } },
    ],
    ['ask-agent without goal', 'mcp__inter_agent__open_agent_chat', { agent: 'scout' }, { kind: 'ask-agent' }],
  ])('%s', (_name, tool, input, expected) => {
    expect(briefOf(tool, input)).toEqual(expected);
  });

  it('cuts a 500-character command to 120 code points ending in an ellipsis', () => {
    const brief = briefOf('Bash', { command: 'x'.repeat(500) });
    expect(points(brief.key!)).toBe(120);
    expect(brief.key!.endsWith('…')).toBe(true);
  });

  it('keeps plan steps: first 20 with labels, unknown status as pending', () => {
    const steps = [
      { label: 'first', status: 'completed' },
      { status: 'in_progress' },
      'junk',
      { label: 'second', status: 'weird' },
      ...Array.from({ length: 25 }, (_, i) => ({ label: `step ${i}`, status: 'in_progress' })),
    ];
    const brief = briefOf('mcp__quillmoor_plan__update_plan', { title: 'T'.repeat(100), steps });
    expect(brief.plan!.steps).toHaveLength(20);
    expect(brief.plan!.steps.slice(0, 3)).toEqual([
      { label: 'first', status: 'completed' },
      { label: 'second', status: 'pending' },
      { label: 'step 0', status: 'in_progress' },
    ]);
    expect(points(brief.plan!.title!)).toBe(80);
    // Plan briefs are exempt from the byte cap.
    expect(bytes(brief)).toBeGreaterThan(MAX_BRIEF_BYTES);
  });

  const wide = '漢'.repeat(200);
  it.each([
    ['long command and path', 'Bash', { command: wide, description: wide, path: `/x/${wide}` }],
    ['read of a long path', 'Read', { file_path: `/deep/${wide}/${wide}` }],
    ['subagent', 'Task', { description: wide, subagent_type: wide }],
    ['ask-agent', 'mcp__inter_agent__open_agent_chat', { agent: wide, goal: wide, query: wide }],
    ['escaped characters', 'Task', { description: '\u0001'.repeat(200), subagent_type: '\u0002'.repeat(60) }],
  ])('stays within the byte cap: %s', (_name, tool, input) => {
    const brief = briefOf(tool, input);
    expect(bytes(brief)).toBeLessThanOrEqual(MAX_BRIEF_BYTES);
  });

  it('shrinks the key before the description and drops short fields', () => {
    const brief = briefOf('Bash', { command: '漢'.repeat(120), description: '字'.repeat(40) });
    expect(bytes(brief)).toBeLessThanOrEqual(MAX_BRIEF_BYTES);
    expect(brief.description).toBe('字'.repeat(40));
    expect(points(brief.key!)).toBeLessThan(60);
  });
});

describe('keyField', () => {
  it.each([
    ['key', { name: 'Bash', status: 'done' as const, brief: { kind: 'command', key: 'ls' } }, 'ls'],
    ['task', { name: 'Task', status: 'done' as const, brief: { kind: 'subagent', task: { description: 'dig' } } }, 'dig'],
    ['ask', { name: 'x', status: 'done' as const, brief: { kind: 'ask-agent', ask: { agent: 'a', goal: 'g' } } }, 'g'],
    ['plan title', { name: 'x', status: 'done' as const, brief: { kind: 'plan', plan: { title: 'P', steps: [] } } }, 'P'],
    ['brief made from input', { name: 'Grep', status: 'done' as const, input: { pattern: 'foo' } }, 'foo'],
    ['nothing', { name: 'Other', status: 'done' as const }, ''],
  ])('%s', (_name, call, expected) => {
    expect(keyField(call)).toBe(expected);
  });
});
