// The words of the chat header's model and effort controls.

import { EFFORT_LABELS, type EffortLevel } from '../modelRules';

export function modelTooltip(input: { openrouter: boolean; model: string; ran: string | null }): string {
  if (input.openrouter) return `OpenRouter model: ${input.model}. Click to switch.`;
  const model = input.model || 'default';
  if (input.ran === input.model && input.ran) return `Claude model: ${model}. Click to switch.`;
  if (input.ran) return `Claude model: ${model} (last ran as ${input.ran}). Click to switch.`;
  return `Claude model: ${model}. Its exact version shows once a turn runs on it. Click to switch.`;
}

export function effortTooltip(level: EffortLevel, explicit: boolean): string {
  return explicit
    ? `Claude effort: ${EFFORT_LABELS[level]}. Click to switch.`
    : `Claude effort: ${EFFORT_LABELS[level]} (default — not explicitly set). Click to switch.`;
}

export const RUNTIME_CHANGED = 'Agent runtime changed. Reopen the model controls.';
