import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { OpenRouterModel } from '../../foundation/api/types';
import { OpenRouterModelSelect } from './OpenRouterModelSelect';
import { eligibleModels, modelNote, pickerChoices } from './openRouterChoices';

const model = (id: string, patch: Partial<OpenRouterModel> = {}): OpenRouterModel => ({
  id,
  name: id.split('/')[1],
  input_modalities: ['text'],
  supported_parameters: ['tools'],
  context_length: 200000,
  pricing: { prompt: 0.000003, completion: 0.000015 },
  ...patch,
});

const CATALOGUE = [
  model('anthropic/claude-sonnet-4.5', { name: 'Anthropic: Claude Sonnet 4.5' }),
  model('openai/gpt-5', { name: 'OpenAI: GPT-5', context_length: 400000 }),
  model('openai/dall-e-3', { name: 'DALL-E 3', input_modalities: ['image'] }),
  model('meta-llama/llama-3.3-8b-instruct', { name: 'Meta: Llama 3.3 8B Instruct', supported_parameters: [] }),
  model('mistralai/ministral-3b', { name: 'Mistral: Ministral 3B', context_length: 8192 }),
  model('qwen/qwen3-32b', { name: 'Qwen: Qwen3 32B', pricing: { prompt: null, completion: 0.000001 } }),
];
const ids = (entries: OpenRouterModel[]) => entries.map((entry) => entry.id);

describe('which models the picker offers', () => {
  it.each([
    [false, ['anthropic/claude-sonnet-4.5', 'openai/gpt-5', 'meta-llama/llama-3.3-8b-instruct', 'mistralai/ministral-3b', 'qwen/qwen3-32b']],
    [true, ['anthropic/claude-sonnet-4.5', 'openai/gpt-5', 'qwen/qwen3-32b']],
  ])('tools only: %s', (toolsOnly, offered) => {
    expect(ids(eligibleModels(CATALOGUE, toolsOnly))).toEqual(offered);
  });
});

describe('pickerChoices: search and order', () => {
  const candidates = eligibleModels(CATALOGUE, true);
  const values = (value: string, search: string) => pickerChoices(candidates, value, search, 'Choose a model').options.map((o) => o.value);

  it.each<[string, string, string, string[], number]>([
    ['no search lists every candidate in the catalogue’s order', '', '', ['', 'anthropic/claude-sonnet-4.5', 'openai/gpt-5', 'qwen/qwen3-32b'], 3],
    ['a search matches names without regard to case', '', 'GPT', ['', 'openai/gpt-5'], 1],
    ['a search matches the provider/model id', '', 'qwen/', ['', 'qwen/qwen3-32b'], 1],
    ['blanks around the search are ignored', '', '  sonnet ', ['', 'anthropic/claude-sonnet-4.5'], 1],
    ['the selected model stays listed when the search leaves it out', 'openai/gpt-5', 'sonnet', ['', 'anthropic/claude-sonnet-4.5', 'openai/gpt-5'], 1],
    ['nothing matches', '', 'nothing-like-this', [''], 0],
    ['a routing variant comes right after the empty choice', 'openai/gpt-5:nitro', 'qwen', ['', 'openai/gpt-5:nitro', 'qwen/qwen3-32b'], 1],
    ['a model the tools-only list leaves out is kept as the bare id', 'mistralai/ministral-3b', 'x-none', ['', 'mistralai/ministral-3b'], 0],
  ])('%s', (_case, value, search, expected, matching) => {
    expect(values(value, search)).toEqual(expected);
    expect(pickerChoices(candidates, value, search, 'Choose a model').matching).toBe(matching);
  });

  it('labels each choice as name · id, and marks a routing variant', () => {
    const { options } = pickerChoices(candidates, 'openai/gpt-5:nitro', 'gpt', 'Use account default');
    expect(options.map((o) => o.label)).toEqual(['Use account default', 'openai/gpt-5:nitro · routing variant', 'OpenAI: GPT-5 · openai/gpt-5']);
    expect(pickerChoices(candidates, 'gone/model', '', 'x').options[1].label).toBe('gone/model');
  });

  it.each([
    ['anthropic/claude-sonnet-4.5', '200,000 context tokens. $3.00 input / $15.00 output per million tokens (catalog estimate).'],
    ['openai/gpt-5:nitro', '400,000 context tokens. $3.00 input / $15.00 output per million tokens. Price depends on the provider OpenRouter picks.'],
    ['qwen/qwen3-32b', '200,000 context tokens. Price unavailable.'],
    ['mistralai/ministral-3b', null],
  ])('the note under %s', (id, note) => {
    expect(modelNote(candidates, id)).toBe(note);
  });
});

describe('OpenRouterModelSelect', () => {
  it('narrows the list as the user types and reports the choice', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<OpenRouterModelSelect label="Conversation model" catalogue={CATALOGUE} value="" onChange={onChange} toolsOnly />);
    const select = screen.getByRole('combobox', { name: 'Conversation model' });
    expect(within(select).getAllByRole('option')).toHaveLength(4);

    await user.type(screen.getByRole('searchbox', { name: 'Search conversation models' }), 'gpt');
    expect(within(select).getAllByRole('option').map((o) => o.textContent)).toEqual(['Choose a model', 'OpenAI: GPT-5 · openai/gpt-5']);
    expect(screen.getByText('1 of 3 models matches.')).toBeInTheDocument();
    await user.selectOptions(select, 'openai/gpt-5');
    expect(onChange).toHaveBeenCalledWith('openai/gpt-5');

    await user.type(screen.getByRole('searchbox'), 'zzz');
    expect(screen.getByText('No model matches “gptzzz”.')).toBeInTheDocument();
  });

  it('shows the chosen model’s context and price, and the inherit choice when asked', () => {
    render(<OpenRouterModelSelect label="Summary model" catalogue={CATALOGUE} value="openai/gpt-5" onChange={() => {}} inherit />);
    expect(screen.getByRole('option', { name: 'Same as conversation model' })).toBeInTheDocument();
    expect(screen.getByText('400,000 context tokens. $3.00 input / $15.00 output per million tokens (catalog estimate).')).toBeInTheDocument();
  });
});
