// The appearance editor's rules: what it starts from, when it counts as changed, what a save
// stores locally, and where the agent's workspace folder is.

import type { AgentOverride } from '../../../../conversations/store/types';

export interface Look {
  name: string;
  emoji: string;
}

/** The field values the editor opens with: the local override's, else the agent's as displayed. */
export function startingLook(displayed: Look, override: AgentOverride | undefined): Look {
  return {
    name: typeof override?.name === 'string' && override.name ? override.name : displayed.name,
    emoji: typeof override?.emoji === 'string' && override.emoji ? override.emoji : displayed.emoji,
  };
}

export function lookChanged(fields: Look, displayed: Look): boolean {
  return fields.name !== displayed.name || fields.emoji !== displayed.emoji;
}

export interface AppearanceSave {
  /** What the service is sent. */
  changes: { name: string; emoji?: string };
  /** What the local override becomes: each of name and emoji only when it differs from the roster's record. */
  override: { name?: string; emoji?: string };
  emojiChanged: boolean;
}

/** The save for these fields, or the problem that stops it. */
export function appearanceSave(fields: Look, record: Look): AppearanceSave | { problem: string } {
  const name = fields.name.trim();
  if (!name) return { problem: 'Name can’t be empty.' };
  const emoji = fields.emoji.trim();
  const override: AppearanceSave['override'] = {};
  if (name !== record.name) override.name = name;
  if (emoji && emoji !== record.emoji) override.emoji = emoji;
  return { changes: emoji ? { name, emoji } : { name }, override, emojiChanged: override.emoji !== undefined };
}

/** The workspace folder: the agent's folder and "workspace", joined the way the folder is written. */
export function workspacePath(directory: string): string {
  const separator = directory.includes('\\') ? '\\' : '/';
  return directory.endsWith(separator) ? `${directory}workspace` : `${directory}${separator}workspace`;
}
