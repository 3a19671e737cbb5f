import { describe, expect, it } from 'vitest';
import { EMPTY_KEY, keyProblem } from './apiKeyForm';

const GOOD_ANTHROPIC = 'sk-ant-api03-abcdefghijklmnopqrstuvwxyz0123';
const GOOD_OPENROUTER = 'sk-or-v1-0123456789abcdef0123456789abcdef';

describe('keyProblem', () => {
  it.each([
    ['anthropic', '', EMPTY_KEY],
    ['anthropic', '   \n', EMPTY_KEY],
    ['anthropic', 'sk-ant-api03-abc defghijklmnopqrstuvwxyz', /space or a line break/],
    ['anthropic', 'sk-ant-api03-abcdéfghijklmnopqrstuvwxyz', /characters an API key never has/],
    ['anthropic', GOOD_OPENROUTER, /those start with sk-ant-/],
    ['openrouter', GOOD_ANTHROPIC, /those start with sk-or-/],
    ['anthropic', 'sk-ant-abc', /cut short/],
    ['anthropic', `sk-ant-${'a'.repeat(600)}`, /longer than any API key/],
  ] as const)('%s key %j is refused', (kind, text, expected) => {
    const problem = keyProblem(kind, text);
    if (typeof expected === 'string') expect(problem).toBe(expected);
    else expect(problem).toMatch(expected);
  });

  it.each([
    ['anthropic', GOOD_ANTHROPIC],
    ['anthropic', `  ${GOOD_ANTHROPIC}\n`],
    ['openrouter', GOOD_OPENROUTER],
  ] as const)('%s key %j is accepted (surrounding blanks are trimmed)', (kind, text) => {
    expect(keyProblem(kind, text)).toBeNull();
  });
});
