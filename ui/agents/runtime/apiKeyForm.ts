// What a pasted provider key must look like before it is sent anywhere. A key that fails here
// gets a sentence next to its field and is never saved; one that passes is trimmed and sent, and
// the provider still has the last word.

export type ProviderKey = 'anthropic' | 'openrouter';

interface KeyShape {
  /** The fixed beginning every key of the provider has. */
  prefix: string;
  /** How the provider is named in the sentences. */
  provider: string;
  /** Where the user finds the key again. */
  source: string;
}

export const KEY_SHAPES: Readonly<Record<ProviderKey, KeyShape>> = {
  anthropic: { prefix: 'sk-ant-', provider: 'an Anthropic API key', source: 'console.anthropic.com' },
  openrouter: { prefix: 'sk-or-', provider: 'an OpenRouter key', source: 'openrouter.ai' },
};

/** Shorter than this after its beginning, a key was cut off while copying. */
const MIN_BODY_CHARS = 16;
const MAX_KEY_CHARS = 512;
const KEY_CHARACTERS = /^[\x21-\x7e]+$/;

export const EMPTY_KEY = 'Enter an API key first.';

/** The placeholder of a key field: the fixed beginning of the provider's keys and "…". */
export function keyPlaceholder(kind: ProviderKey): string {
  return `${KEY_SHAPES[kind].prefix}…`;
}

/** Why the text cannot be a key of the provider, or null when it may be one. */
export function keyProblem(kind: ProviderKey, text: string): string | null {
  const { prefix, provider, source } = KEY_SHAPES[kind];
  const key = text.trim();
  if (key === '') return EMPTY_KEY;
  if (/\s/.test(key)) return 'The key has a space or a line break inside it. Copy it again in one piece and paste it here.';
  if (!KEY_CHARACTERS.test(key)) return `The key holds characters an API key never has. Copy it again from ${source}.`;
  if (!key.startsWith(prefix)) return `That doesn’t look like ${provider}: those start with ${prefix}.`;
  if (key.length < prefix.length + MIN_BODY_CHARS) return 'This key looks cut short. Copy the whole key and paste it again.';
  if (key.length > MAX_KEY_CHARS) return 'This is longer than any API key. Copy just the key and paste it again.';
  return null;
}
