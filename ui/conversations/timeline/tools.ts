// Tool names, kinds and the short briefs a tool call carries.

import { codePointLength, cutText } from './text';
import type { PlanStep, ToolBrief, ToolCall, ToolKind } from './types';

const KIND_BY_NAME: Readonly<Record<string, ToolKind>> = {
  Read: 'read',
  NotebookRead: 'read',
  Grep: 'search',
  Glob: 'search',
  LS: 'search',
  Bash: 'command',
  Edit: 'edit',
  MultiEdit: 'edit',
  NotebookEdit: 'edit',
  Write: 'write',
  WebFetch: 'fetch',
  WebSearch: 'web',
  mcp__quillmoor_plan__update_plan: 'plan',
  Task: 'subagent',
  Agent: 'subagent',
  mcp__inter_agent__open_agent_chat: 'ask-agent',
};

export function toolKind(name: string): ToolKind {
  return Object.hasOwn(KIND_BY_NAME, name) ? KIND_BY_NAME[name] : 'other';
}

/** A call's kind: its brief's when it has one, else the kind of its name. */
export function callKind(call: ToolCall): string {
  return call.brief ? call.brief.kind : toolKind(call.name);
}

export function prettifyToolName(name: string): string {
  if (name === 'Agent' || name === 'Task') return 'Subagent';
  if (name === 'SkillApproval') return 'Skill approval';
  if (!name.startsWith('mcp__')) return name;
  // "mcp__<server>__<tool>": the prefix and the server name say nothing to the user.
  const rest = name.split('__').slice(2).join('__');
  const words = rest.split(/[_\s]+/).filter((w) => w !== '');
  if (words.length === 0) return name;
  return words.map((w) => w.charAt(0).toUpperCase() + w.slice(1)).join(' ');
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value) as unknown;
  return proto === Object.prototype || proto === null;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function lineCount(value: unknown): number {
  return typeof value === 'string' && value !== '' ? value.split('\n').length : 0;
}

function lastPathSegment(path: string): string {
  const parts = path.split(/[/\\]/).filter((p) => p !== '');
  return parts.length ? parts[parts.length - 1] : '';
}

const KEY_FIELDS = ['command', 'file_path', 'path', 'pattern', 'url', 'query'] as const;
const MAX_PLAN_STEPS = 20;
export const MAX_BRIEF_BYTES = 300;

function planBrief(input: Record<string, unknown>): ToolBrief['plan'] {
  const steps: PlanStep[] = [];
  const raw = Array.isArray(input.steps) ? input.steps : [];
  for (const step of raw) {
    if (steps.length >= MAX_PLAN_STEPS) break;
    if (!isPlainObject(step)) continue;
    const label = text(step.label);
    if (!label) continue;
    const status = step.status === 'in_progress' || step.status === 'completed' ? step.status : 'pending';
    steps.push({ label: cutText(label, 120), status });
  }
  const plan: NonNullable<ToolBrief['plan']> = { steps };
  const title = text(input.title);
  if (title) plan.title = cutText(title, 80);
  return plan;
}

const encoder = new TextEncoder();
function briefBytes(brief: ToolBrief): number {
  return encoder.encode(JSON.stringify(brief)).length;
}

type ShrinkField = {
  get: (b: ToolBrief) => string | undefined;
  set: (b: ToolBrief, value: string | undefined) => void;
};

// Order in which fields give way when a brief is too long. The last two are a
// backstop of our own: a task type or agent name made of characters that JSON
// escapes can still overflow after the others are gone.
const SHRINK_ORDER: ShrinkField[] = [
  { get: (b) => b.key, set: (b, v) => (v === undefined ? delete b.key : (b.key = v)) },
  {
    get: (b) => b.description,
    set: (b, v) => (v === undefined ? delete b.description : (b.description = v)),
  },
  { get: (b) => b.task?.description, set: (b, v) => b.task && (b.task.description = v ?? '') },
  { get: (b) => b.ask?.goal, set: (b, v) => b.ask && (b.ask.goal = v ?? '') },
  { get: (b) => b.file, set: (b, v) => (v === undefined ? delete b.file : (b.file = v)) },
  {
    get: (b) => b.task?.type,
    set: (b, v) => b.task && (v === undefined ? delete b.task.type : (b.task.type = v)),
  },
  { get: (b) => b.ask?.agent, set: (b, v) => b.ask && (b.ask.agent = v ?? '') },
];

function shrinkToCap(brief: ToolBrief): ToolBrief {
  for (const field of SHRINK_ORDER) {
    while (briefBytes(brief) > MAX_BRIEF_BYTES) {
      const value = field.get(brief);
      if (!value) break;
      const length = codePointLength(value);
      field.set(brief, length <= 12 ? undefined : cutText(value, Math.floor(length / 2)));
    }
    if (briefBytes(brief) <= MAX_BRIEF_BYTES) break;
  }
  return brief;
}

/** The short summary of a tool's input, made once when the call starts. */
export function briefOf(name: string, input: unknown): ToolBrief {
  const kind = toolKind(name);
  const brief: ToolBrief = { kind };
  if (!isPlainObject(input)) return brief;

  for (const field of KEY_FIELDS) {
    const value = text(input[field]);
    if (value) {
      brief.key = cutText(value, 120);
      break;
    }
  }

  for (const field of ['file_path', 'path', 'notebook_path'] as const) {
    const segment = lastPathSegment(text(input[field]));
    if (segment) {
      brief.file = cutText(segment, 100);
      break;
    }
  }

  if (kind === 'command') {
    const description = text(input.description);
    if (description) brief.description = cutText(description, 120);
  }
  if (name === 'Edit') {
    if (typeof input.new_string === 'string') brief.added = lineCount(input.new_string);
    if (typeof input.old_string === 'string') brief.removed = lineCount(input.old_string);
  } else if (name === 'MultiEdit' && Array.isArray(input.edits)) {
    let added = 0;
    let removed = 0;
    for (const edit of input.edits) {
      if (!isPlainObject(edit)) continue;
      added += lineCount(edit.new_string);
      removed += lineCount(edit.old_string);
    }
    brief.added = added;
    brief.removed = removed;
  }
  if (kind === 'write') brief.added = lineCount(input.content);
  if (kind === 'plan') {
    brief.plan = planBrief(input);
    return brief;
  }
  if (kind === 'subagent') {
    const description = text(input.description);
    if (description) {
      brief.task = { description: cutText(description, 120) };
      const type = text(input.subagent_type);
      if (type) brief.task.type = cutText(type, 60);
    }
  }
  if (kind === 'ask-agent') {
    const agent = text(input.agent).replace(/^agent:/, '');
    const goal = text(input.goal);
    if (agent && goal) brief.ask = { agent: cutText(agent, 60), goal: cutText(goal, 120) };
  }
  return shrinkToCap(brief);
}

/** The one argument worth showing next to a call's name. */
export function keyField(call: ToolCall): string {
  const brief = call.brief ?? briefOf(call.name, call.input);
  return brief.key || brief.task?.description || brief.ask?.goal || brief.plan?.title || '';
}
