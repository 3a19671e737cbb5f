// Texts of the permission card.

import { prettifyToolName } from '../timeline/tools';

const VERBS: Record<string, string> = {
  Bash: 'run this command',
  Write: 'write this file',
  Edit: 'edit this file',
  MultiEdit: 'edit this file',
  NotebookEdit: 'edit this notebook',
  Read: 'read this file',
  WebFetch: 'open this web page',
  WebSearch: 'search the web',
};

const CHANGING_TOOLS = new Set(['Bash', 'Write', 'Edit', 'MultiEdit', 'NotebookEdit']);

export function changesFiles(tool: string): boolean {
  return CHANGING_TOOLS.has(tool);
}

export function permissionVerb(tool: string): string {
  return VERBS[tool] ?? `use ${prettifyToolName(tool)}`;
}

/** The request's own summary, else the first telling member of its input. */
export function permissionSummary(summary: string, input: Readonly<Record<string, unknown>>): string {
  if (summary) return summary;
  for (const key of ['command', 'file_path', 'path', 'url', 'pattern']) {
    const value = input[key];
    if (typeof value === 'string' && value) return value;
  }
  return '';
}

export function permissionExplanations(tool: string, agentName: string | undefined): [string, string] {
  const display = prettifyToolName(tool);
  return [
    `Allowing lets ${agentName || 'the agent'} ${permissionVerb(tool)} once.`,
    `Allow in this chat until restart: ${display} runs here without asking until the agent restarts. Other chats still ask.`,
  ];
}
