import { describe, expect, it } from 'vitest';
import { addKeyProblem, deleteKeyBody, displayName, kindBadge, listedKeys } from './keyRules';

describe('shared keys', () => {
  it.each([
    [{ key: 'QUILLMOOR_CRM_TOKEN', label: 'CRM' }, 'Quillmoor CRM', 'Connection'],
    [{ key: 'BRAVE_API_KEY', kind: 'search_provider', provider: 'brave', label: 'Brave Search' }, 'Brave Search', 'Brave'],
    [{ key: 'EXA_KEY', kind: 'search_provider', provider: 'exa' }, 'EXA_KEY', 'Exa'],
    [{ key: 'T', kind: 'search_provider', provider: 'tavily' }, 'T', 'tavily'],
    [{ key: 'S', kind: 'search_provider' }, 'S', 'Search'],
    [{ key: 'stripe_key' }, 'stripe_key', 'API key'],
  ])('%j shows as %s with the badge %s', (entry, name, badge) => {
    expect(displayName(entry)).toBe(name);
    expect(kindBadge(entry)).toBe(badge);
  });

  it('leaves out the keys other views manage', () => {
    const keys = ['OPENROUTER_API_KEY', 'ANTHROPIC_API_KEY', 'QUILLMOOR_OPERATOR_BOT_TOKEN', 'stripe_key'].map((key) => ({ key }));
    expect(listedKeys(keys).map((entry) => entry.key)).toEqual(['stripe_key']);
  });

  it('warns what deleting a search key or another key takes away', () => {
    expect(deleteKeyBody({ key: 'B', kind: 'search_provider' })).toBe('This permanently removes the key. Any agent using it for web search loses this key.');
    expect(deleteKeyBody({ key: 'S' })).toBe('This permanently removes the key. Any agent using it to call outside services loses this key.');
  });

  it.each([
    ['', 'v', 'Enter a name for the key.'],
    ['QUILLMOOR_CRM_TOKEN', 'v', 'Quillmoor CRM manages that key. Pick another name.'],
    ['my key', 'v', 'The name can use only letters, numbers, underscore, and dash. No spaces or other characters.'],
    ['../etc', 'v', 'The name can use only letters, numbers, underscore, and dash. No spaces or other characters.'],
    ['a\u0007b', 'v', 'The name can use only letters, numbers, underscore, and dash. No spaces or other characters.'],
    ['stripe_key', '  ', 'Paste the key value.'],
    [' stripe-key_2 ', 'sk', null],
  ])('the name %j with the value %j: %s', (name, value, problem) => {
    expect(addKeyProblem(name, value)).toBe(problem);
  });
});
