// Models and thinking effort: the levels and families offered, which family a stored model name
// selects, what an OpenRouter catalogue allows, and how many tokens a reply may use.

import type { OpenRouterModel } from '../../foundation/api/types';
import { DEFAULT_CLAUDE_FAMILY } from '../../conversations/store/claudeModel';

export const EFFORT_LEVELS = ['low', 'medium', 'high', 'xhigh', 'max'] as const;
export type EffortLevel = (typeof EFFORT_LEVELS)[number];
export const EFFORT_LABELS: Readonly<Record<EffortLevel, string>> = {
  low: 'Low',
  medium: 'Medium',
  high: 'High',
  xhigh: 'xHigh',
  max: 'Max',
};
/** The reply room a thinking level gives on OpenRouter. */
export const REASONING_OUTPUT_TOKENS = 32000;
/** What the chat header shows when no level is set. */
export const HEADER_DEFAULT_EFFORT: EffortLevel = 'xhigh';

export const CLAUDE_FAMILY_CHOICES = [
  { id: 'opus', label: 'Opus' },
  { id: 'fable', label: 'Fable' },
  { id: 'sonnet', label: 'Sonnet' },
  { id: 'haiku', label: 'Haiku' },
] as const;
export type OfferedFamily = (typeof CLAUDE_FAMILY_CHOICES)[number]['id'];

export function isEffortLevel(value: unknown): value is EffortLevel {
  return typeof value === 'string' && (EFFORT_LEVELS as readonly string[]).includes(value);
}

function isOfferedFamily(value: string): value is OfferedFamily {
  return CLAUDE_FAMILY_CHOICES.some((family) => family.id === value);
}

/**
 * The family a stored Claude model selects in the settings: a family id as it is, a full name of a
 * family as that family, nothing stored (or "default") as the default family; any other text as
 * itself, which the select then lists as an extra choice.
 */
export function shownClaudeModel(stored: unknown): string {
  if (typeof stored !== 'string' || stored === '' || stored === 'default') return DEFAULT_CLAUDE_FAMILY;
  if (isOfferedFamily(stored)) return stored;
  const family = CLAUDE_FAMILY_CHOICES.find((choice) => stored.startsWith(`claude-${choice.id}`));
  return family ? family.id : stored;
}

/**
 * The family the header menu ticks: a family id; "sonnet" for "default", nothing, or a Sonnet
 * name; the family of a full Opus, Fable or Haiku name; else none.
 */
export function headerFamily(model: string): OfferedFamily | null {
  if (isOfferedFamily(model)) return model;
  if (model === '' || model === 'default' || model.startsWith('claude-sonnet')) return 'sonnet';
  for (const family of ['opus', 'fable', 'haiku'] as const) if (model.startsWith(`claude-${family}`)) return family;
  return null;
}

const ROUTING_SUFFIX = /:(floor|nitro|exacto)$/;

/** The id without its routing suffix (":floor", ":nitro", ":exacto"), or null when it has none. */
export function routingBase(id: string): string | null {
  return ROUTING_SUFFIX.test(id) ? id.replace(ROUTING_SUFFIX, '') : null;
}

/** The catalogue entry of an id, or of its routing base. */
export function catalogueEntry(catalogue: readonly OpenRouterModel[], id: string): OpenRouterModel | undefined {
  const exact = catalogue.find((entry) => entry.id === id);
  if (exact) return exact;
  const base = routingBase(id);
  return base ? catalogue.find((entry) => entry.id === base) : undefined;
}

export interface EffortChoices {
  levels: EffortLevel[];
  /** Some model listed the levels it supports. */
  listed: boolean;
}

/** The levels every given model allows, in the fixed order. */
export function effortChoices(catalogue: readonly OpenRouterModel[], models: ReadonlyArray<string | null | undefined>): EffortChoices {
  let levels: EffortLevel[] = [...EFFORT_LEVELS];
  let listed = false;
  for (const id of new Set(models.filter((model): model is string => typeof model === 'string' && model !== ''))) {
    const supported = catalogueEntry(catalogue, id)?.reasoning?.supported_efforts;
    if (!Array.isArray(supported)) continue;
    listed = true;
    levels = levels.filter((level) => supported.includes(level));
  }
  return { levels, listed };
}

export interface ReplyLimit {
  limit: number;
  /** The model whose own limits set it, or null when the budget did. */
  model: string | null;
}

/**
 * The most tokens a reply may use: the explicit budget, else the thinking room when a level is
 * chosen, lowered by each model's maximum completion and a quarter of its context. Null without
 * a budget.
 */
export function replyLimit(
  catalogue: readonly OpenRouterModel[],
  conversationModel: string,
  backgroundModel: string | null | undefined,
  budget: { maxOutputTokens?: unknown; effort?: string | null },
  subagentModel?: string | null,
): ReplyLimit | null {
  const explicit = typeof budget.maxOutputTokens === 'number' && Number.isFinite(budget.maxOutputTokens) ? budget.maxOutputTokens : null;
  const total = explicit ?? (budget.effort ? REASONING_OUTPUT_TOKENS : null);
  if (total === null) return null;
  let result: ReplyLimit = { limit: total, model: null };
  const visit = [conversationModel, ...[backgroundModel, subagentModel].filter((model): model is string => !!model && model !== conversationModel)];
  for (const id of new Set(visit)) {
    const entry = catalogueEntry(catalogue, id);
    if (!entry) continue;
    const caps = [total];
    if (typeof entry.max_completion_tokens === 'number') caps.push(entry.max_completion_tokens);
    if (typeof entry.context_length === 'number') caps.push(Math.floor(entry.context_length / 4));
    const cap = Math.min(...caps);
    if (cap < result.limit) result = { limit: cap, model: id };
  }
  return result;
}

export function replyLimitText(limit: ReplyLimit): string {
  const tokens = limit.limit.toLocaleString('en-US');
  return limit.model ? `Replies are limited to ${tokens} tokens: ${limit.model} allows no more.` : `Replies are limited to ${tokens} tokens.`;
}
