import { describe, expect, it } from 'vitest';
import type { UsageTotals } from '../../../../foundation/api/types';
import { formatMeteredCost, sumUsage, usageDescription, usageLines, usageTile, type UsageEnv } from './usageRules';

const subscription: UsageEnv = { authMode: 'subscription', hosted: false };
const openrouter: UsageEnv = { authMode: 'openrouter', hosted: false };
const hostedKey: UsageEnv = { authMode: 'api_key', hosted: true };

const gemini = { by_engine: [{ engine: 'gemini', cost_reported: false }] };
const codex = { by_engine: [{ engine: 'codex', cost_reported: false }] };
const claude = { by_engine: [{ engine: 'claude', cost_reported: true }] };

function tile(env: UsageEnv, ...todays: UsageTotals[]) {
  const { amount, caption, metered } = usageTile(sumUsage(todays.map((today) => ({ today, running: true }))), env);
  return [amount, caption, metered];
}

describe('the tile’s amount and caption', () => {
  it.each<[string, UsageEnv, UsageTotals[], Array<string | boolean>]>([
    ['nothing metered, a Gemini plan unreported', subscription, [claude, gemini], ['Not reported', 'Gemini subscription', false]],
    ['both plans unreported', subscription, [gemini, codex], ['Not reported', 'Gemini subscription and ChatGPT plan', false]],
    ['OpenRouter access and no usage at all', openrouter, [], ['—', 'No recorded usage', false]],
    ['metered below a cent', subscription, [{ metered_turns: 1, metered_cost_usd: 0.004 }], ['$0.0040', 'metered (API key)', true]],
    ['metered from a cent up', subscription, [{ metered_cost_usd: 1 }, { metered_cost_usd: 0.5, metered_turns: 2 }], ['$1.50', 'metered (API key)', true]],
    ['metered with a plan unreported', subscription, [{ metered_turns: 1, metered_cost_usd: 0.02 }, codex], ['$0.02', 'API key; ChatGPT plan cost not reported', true]],
    ['OpenRouter turns, nothing metered', openrouter, [{ openrouter_turns: 2 }], ['$0.00', 'Anthropic metered usage', false]],
    ['hosted on an API key with nothing metered', hostedKey, [claude], ['$0.00', 'API key', false]],
    ['the Claude plan', subscription, [claude], ['$0.00', 'subscription', false]],
    ['nothing known yet', { authMode: null, hosted: false }, [], ['$0.00', 'subscription', false]],
  ])('%s', (_name, env, todays, expected) => {
    expect(tile(env, ...todays)).toEqual(expected);
  });

  it.each([
    [0.004, '$0.0040'],
    [0.0099, '$0.0099'],
    [0.01, '$0.01'],
    [1.5, '$1.50'],
  ])('a metered cost of %s shows as %s', (amount, text) => {
    expect(formatMeteredCost(amount)).toBe(text);
  });
});

describe('the lines under the tile', () => {
  it('sums every field, missing ones as 0, and splits pending calls by whether the agent runs', () => {
    const sums = sumUsage([
      { today: { total: 10, openrouter_pending_calls: 2, openrouter_billed_usd: 0.0034, openrouter_billed_calls: 1 }, running: true },
      { today: { total: 5, openrouter_pending_calls: 1, estimated_cost_usd: 0.0062, estimated_turns: 2, by_engine: [] }, running: false },
      { today: { openrouter_unbilled_calls: 1, unavailable_cost_turns: 3, openrouter_byok_upstream_usd: 0.25 }, running: true },
    ]);
    expect(sums.total).toBe(15);
    expect(usageLines(sums)).toEqual([
      { text: 'Billed by OpenRouter: $0.0034 (1 call)' },
      { text: 'Plus $0.2500 billed to your own provider keys (BYOK)' },
      { text: 'Waiting for OpenRouter to bill 2 calls' },
      { text: '1 call will be checked when their agent next runs' },
      { text: 'No OpenRouter bill found for 1 call', amber: true },
      { text: 'OpenRouter estimate for the same turns: $0.0062 (2 turns)', amber: true },
      { text: 'Cost unavailable for 3 turns.', amber: true },
    ]);
    expect(usageLines(sumUsage([{ today: claude, running: true }]))).toEqual([]);
  });

  it('describes the access in use', () => {
    const text = (env: UsageEnv) => usageDescription(env).map((part) => part.text).join('');
    expect(text(openrouter)).toMatch(/^Billed amounts are OpenRouter’s own record/);
    expect(text(hostedKey)).toBe('What all your agents cost today. They run on your Anthropic API key, and Anthropic bills you per token.');
    expect(text(subscription)).toBe(
      'What all your agents cost today. Work done on your Claude subscription is free and shows $0.00 (subscription). ' +
        'If an agent switches to your API key, it costs money per token and shows metered (API key) with the real amount.',
    );
    expect(usageDescription({ authMode: 'subscription', hosted: true }).filter((part) => part.tone).map((part) => part.tone)).toEqual([
      'subscription',
      'metered',
    ]);
  });
});
