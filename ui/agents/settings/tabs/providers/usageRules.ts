// Today's usage across every agent: the sums, the tile's amount and caption, the lines under it
// and the panel's description, from the roster's usage records and how Claude is reached.

import type { UsageTotals } from '../../../../foundation/api/types';

export const OPENROUTER_ACTIVITY_URL = 'https://openrouter.ai/activity';

export interface UsageEnv {
  /** "subscription", "api_key", "openrouter", or not known yet. */
  authMode: string | null;
  hosted: boolean;
}

const NUMERIC_FIELDS = [
  'input',
  'output',
  'cache_read',
  'cache_creation',
  'total',
  'cost_usd',
  'metered_cost_usd',
  'metered_turns',
  'estimated_cost_usd',
  'estimated_turns',
  'unavailable_cost_turns',
  'openrouter_turns',
  'openrouter_billed_usd',
  'openrouter_billed_calls',
  'openrouter_pending_calls',
  'openrouter_unbilled_calls',
  'openrouter_byok_upstream_usd',
] as const;

type NumericField = (typeof NUMERIC_FIELDS)[number];

export type UsageSums = Record<NumericField, number> & {
  byEngine: Array<{ engine?: string; cost_reported?: boolean }>;
  /** Pending OpenRouter calls of agents that are running, and of those that are not. */
  pendingRunning: number;
  pendingStopped: number;
};

export interface AgentUsage {
  today: UsageTotals;
  running: boolean;
}

function numberOf(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** Every numeric field summed over the agents (missing counts as 0); the engine lists joined. */
export function sumUsage(records: readonly AgentUsage[]): UsageSums {
  const sums = Object.fromEntries(NUMERIC_FIELDS.map((field) => [field, 0])) as Record<NumericField, number>;
  const byEngine: UsageSums['byEngine'] = [];
  let pendingRunning = 0;
  let pendingStopped = 0;
  for (const { today, running } of records) {
    for (const field of NUMERIC_FIELDS) sums[field] += numberOf(today[field]);
    if (Array.isArray(today.by_engine)) byEngine.push(...today.by_engine);
    const pending = numberOf(today.openrouter_pending_calls);
    if (running) pendingRunning += pending;
    else pendingStopped += pending;
  }
  return { ...sums, byEngine, pendingRunning, pendingStopped };
}

/** "Gemini subscription" and "ChatGPT plan" for engines whose cost was not reported. */
export function unreportedList(sums: UsageSums): string {
  const unreported = (engine: string) => sums.byEngine.some((entry) => entry.engine === engine && entry.cost_reported === false);
  const names = [unreported('gemini') ? 'Gemini subscription' : '', unreported('codex') ? 'ChatGPT plan' : ''].filter(Boolean);
  return names.join(' and ');
}

/** Four decimals below a cent, two from there. */
export function formatMeteredCost(amount: number): string {
  return `$${amount.toFixed(amount < 0.01 ? 4 : 2)}`;
}

export interface UsageTile {
  amount: string;
  caption: string;
  /** The caption is shown in amber. */
  metered: boolean;
}

export function usageTile(sums: UsageSums, env: UsageEnv): UsageTile {
  const metered = sums.metered_turns > 0 || sums.metered_cost_usd > 0;
  const unreported = unreportedList(sums);
  if (!metered && unreported) return { amount: 'Not reported', caption: unreported, metered: false };
  if (env.authMode === 'openrouter' && sums.openrouter_turns === 0 && !metered) {
    return { amount: '—', caption: 'No recorded usage', metered: false };
  }
  if (metered) {
    const caption = unreported ? `API key; ${unreported} cost not reported` : 'metered (API key)';
    return { amount: formatMeteredCost(sums.metered_cost_usd), caption, metered: true };
  }
  let caption = 'subscription';
  if (sums.openrouter_turns > 0) caption = 'Anthropic metered usage';
  else if (env.hosted && env.authMode === 'api_key') caption = 'API key';
  return { amount: '$0.00', caption, metered: false };
}

function counted(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

export interface UsageLine {
  text: string;
  amber?: boolean;
}

/** The lines under the tile, each only when its number is not 0. */
export function usageLines(sums: UsageSums): UsageLine[] {
  const lines: UsageLine[] = [];
  const dollars = (amount: number) => `$${amount.toFixed(4)}`;
  if (sums.openrouter_billed_calls !== 0 || sums.openrouter_billed_usd !== 0) {
    lines.push({ text: `Billed by OpenRouter: ${dollars(sums.openrouter_billed_usd)} (${counted(sums.openrouter_billed_calls, 'call')})` });
  }
  if (sums.openrouter_byok_upstream_usd !== 0) {
    lines.push({ text: `Plus ${dollars(sums.openrouter_byok_upstream_usd)} billed to your own provider keys (BYOK)` });
  }
  if (sums.pendingRunning !== 0) lines.push({ text: `Waiting for OpenRouter to bill ${counted(sums.pendingRunning, 'call')}` });
  if (sums.pendingStopped !== 0) lines.push({ text: `${counted(sums.pendingStopped, 'call')} will be checked when their agent next runs` });
  if (sums.openrouter_unbilled_calls !== 0) {
    lines.push({ text: `No OpenRouter bill found for ${counted(sums.openrouter_unbilled_calls, 'call')}`, amber: true });
  }
  if (sums.estimated_turns !== 0 || sums.estimated_cost_usd !== 0) {
    lines.push({
      text: `OpenRouter estimate for the same turns: ${dollars(sums.estimated_cost_usd)} (${counted(sums.estimated_turns, 'turn')})`,
      amber: true,
    });
  }
  if (sums.unavailable_cost_turns !== 0) {
    lines.push({ text: `Cost unavailable for ${counted(sums.unavailable_cost_turns, 'turn')}.`, amber: true });
  }
  return lines;
}

export function showsOpenRouterLink(sums: UsageSums, env: UsageEnv): boolean {
  return env.authMode === 'openrouter' || sums.openrouter_turns > 0;
}

/** The panel's description; the marked parts are set off: "$0.00 (subscription)" in grey, "metered (API key)" in amber. */
export type DescriptionPart = { text: string; tone?: 'subscription' | 'metered' };

export function usageDescription(env: UsageEnv): DescriptionPart[] {
  if (env.authMode === 'openrouter') {
    return [
      {
        text:
          'Billed amounts are OpenRouter’s own record of each call, usually within a minute. Estimates come from its model catalog ' +
          'and cover the same finished turns, so don’t add the two. OpenRouter activity shows every charge.',
      },
    ];
  }
  if (env.hosted && env.authMode === 'api_key') {
    return [{ text: 'What all your agents cost today. They run on your Anthropic API key, and Anthropic bills you per token.' }];
  }
  const [free, uses] = env.hosted
    ? ['is included in your plan', 'uses your API key']
    : ['is free', 'switches to your API key'];
  return [
    { text: `What all your agents cost today. Work done on your Claude subscription ${free} and shows ` },
    { text: '$0.00 (subscription)', tone: 'subscription' },
    { text: `. If an agent ${uses}, it costs money per token and shows ` },
    { text: 'metered (API key)', tone: 'metered' },
    { text: ' with the real amount.' },
  ];
}
