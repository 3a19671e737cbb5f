import { describe, expect, it } from 'vitest';
import type { OpenRouterModel } from '../../foundation/api/types';
import { parseSpendingCap } from '../settings/tabs/model/modelTabRules';
import { effortChoices, headerFamily, replyLimit, replyLimitText, routingBase, shownClaudeModel } from './modelRules';
import { modelNote } from './openRouterChoices';

const entry = (id: string, patch: Partial<OpenRouterModel> = {}): OpenRouterModel => ({
  id,
  name: id,
  input_modalities: ['text'],
  supported_parameters: ['tools'],
  context_length: 200000,
  ...patch,
});

describe('Claude models', () => {
  it.each([
    ['claude-opus-4-1-20250805', 'opus', 'opus'],
    ['default', 'sonnet', 'sonnet'],
    ['', 'sonnet', 'sonnet'],
    [undefined, 'sonnet', null],
    ['haiku', 'haiku', 'haiku'],
    ['claude-sonnet-4-5', 'sonnet', 'sonnet'],
    ['my-own-model', 'my-own-model', null],
  ])('%s shows %s in the tab and ticks %s in the header', (stored, shown, ticked) => {
    expect(shownClaudeModel(stored)).toBe(shown);
    if (stored !== undefined) expect(headerFamily(stored)).toBe(ticked);
  });
});

describe('OpenRouter', () => {
  it.each([
    ['openai/gpt-5:nitro', 'openai/gpt-5'],
    ['openai/gpt-5:floor', 'openai/gpt-5'],
    ['openai/gpt-5', null],
    ['openai/gpt-5:free', null],
  ])('routing base of %s is %s', (id, base) => {
    expect(routingBase(id)).toBe(base);
  });

  it('keeps the levels every listed model allows', () => {
    const catalogue = [
      entry('a/one', { reasoning: { supported_efforts: ['low', 'medium', 'high'] } }),
      entry('b/two', { reasoning: { supported_efforts: ['medium', 'high', 'max'] } }),
      entry('c/three'),
    ];
    expect(effortChoices(catalogue, ['a/one:nitro', 'b/two', 'c/three', ''])).toEqual({ levels: ['medium', 'high'], listed: true });
    expect(effortChoices(catalogue, ['c/three', 'unknown/x'])).toEqual({ levels: ['low', 'medium', 'high', 'xhigh', 'max'], listed: false });
  });

  it.each([
    [{ context_length: 100000, max_completion_tokens: 8000 }, { effort: 'high' }, 'Replies are limited to 8,000 tokens: m/conv allows no more.'],
    [{ context_length: 64000 }, { effort: 'high' }, 'Replies are limited to 16,000 tokens: m/conv allows no more.'],
    [{ context_length: 1000000 }, { effort: 'high' }, 'Replies are limited to 32,000 tokens.'],
    [{ context_length: 1000000 }, { maxOutputTokens: 4096 }, 'Replies are limited to 4,096 tokens.'],
  ])('a conversation model %j with %j', (limits, budget, text) => {
    const limit = replyLimit([entry('m/conv', limits)], 'm/conv', 'm/conv', budget, null);
    expect(limit && replyLimitText(limit)).toBe(text);
  });

  it('has no limit without a budget, and weighs the background model once', () => {
    expect(replyLimit([entry('m/conv')], 'm/conv', null, {}, null)).toBeNull();
    const catalogue = [entry('m/conv'), entry('m/small', { max_completion_tokens: 2000 })];
    expect(replyLimit(catalogue, 'm/conv', 'm/small', { effort: 'low' }, 'm/small')).toEqual({ limit: 2000, model: 'm/small' });
  });

  it('describes a routing variant by its base model and the provider’s price', () => {
    const catalogue = [entry('openai/gpt-5', { context_length: 400000, pricing: { prompt: 0.00000125, completion: 0.00001 } })];
    expect(modelNote(catalogue, 'openai/gpt-5:nitro')).toBe(
      '400,000 context tokens. $1.25 input / $10.00 output per million tokens. Price depends on the provider OpenRouter picks.',
    );
    expect(modelNote(catalogue, 'openai/gpt-5')).toBe('400,000 context tokens. $1.25 input / $10.00 output per million tokens (catalog estimate).');
    expect(modelNote([entry('x/y', { pricing: { prompt: null, completion: 1 } })], 'x/y')).toBe('200,000 context tokens. Price unavailable.');
  });
});

describe('spending cap per reply', () => {
  it.each([
    ['$ 2.50', { ok: true, value: 2.5 }],
    ['.5', { ok: true, value: 0.5 }],
    ['  ', { ok: true, value: undefined }],
    ['0', { ok: false }],
    ['-1', { ok: false }],
    ['1e3', { ok: false }],
    ['1,000', { ok: false }],
  ])('%j reads %j', (text, entry) => {
    expect(parseSpendingCap(text)).toEqual(entry);
  });
});
