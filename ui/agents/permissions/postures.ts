// The four permission postures an agent can run under, and how a mode the service reports maps
// onto them.

import type { PermissionMode } from '../../foundation/api/types';

export interface Posture {
  mode: PermissionMode;
  label: string;
  subLabel: string | null;
  tone: 'recommended' | 'dangerous' | null;
  description: string;
}

export const POSTURES: readonly Posture[] = [
  {
    mode: 'plan',
    label: 'Plan',
    subLabel: 'Read-only',
    tone: null,
    description: 'Explores and proposes a plan, but never edits files or runs commands. The safest mode; cannot modify any files.',
  },
  {
    mode: 'default',
    label: 'Ask first',
    subLabel: 'Default & Recommended',
    tone: 'recommended',
    description:
      'Pauses and waits for your approval before editing a file or running a command. You’ll see exactly what it wants to do and can allow or deny each action. Nothing runs until you say so.',
  },
  {
    mode: 'acceptEdits',
    label: 'Auto-edit',
    subLabel: null,
    tone: null,
    description: 'Automatically approves file edits, but still pauses to ask before running commands. Faster when you’re actively reviewing its work.',
  },
  {
    mode: 'bypassPermissions',
    label: 'Full Permissions',
    subLabel: '⚠ Dangerous',
    tone: 'dangerous',
    description:
      'Runs everything — file edits, commands, all tools — with no approval prompts. There are no hard gates before modifying files. Only use this for agents you trust in a safe environment.',
  },
];

export const ASK_FIRST: Posture = POSTURES[1];

const POSTURE_MODES = new Set<string>(POSTURES.map((posture) => posture.mode));

/** The posture a reported mode ticks: itself when it is one, Full Permissions for anything else. */
export function activePostureMode(mode: string): PermissionMode {
  return POSTURE_MODES.has(mode) ? (mode as PermissionMode) : 'bypassPermissions';
}

/** The modes that run every tool without asking ("auto" and "dontAsk" come from the service). */
export function isFullMode(mode: string): boolean {
  return mode === 'bypassPermissions' || mode === 'auto' || mode === 'dontAsk';
}

/** The header's short label of a mode; anything unknown reads as asking first. */
export function postureShortLabel(mode: string): string {
  if (mode === 'plan') return 'Read Only';
  if (mode === 'acceptEdits') return 'Auto-Edit';
  if (isFullMode(mode)) return 'Full Permissions';
  return 'Ask First';
}

export function postureOf(mode: PermissionMode): Posture {
  return POSTURES.find((posture) => posture.mode === mode) ?? ASK_FIRST;
}
