// The shared keys the "API keys" tab lists and the checks of its "Add API Key" form.

import type { SecretEntry } from '../../../../foundation/api/types';

/** Keys that other views manage: the providers' keys and the operator bot's token. */
export const HIDDEN_KEYS: ReadonlySet<string> = new Set(['OPENROUTER_API_KEY', 'ANTHROPIC_API_KEY', 'QUILLMOOR_OPERATOR_BOT_TOKEN']);

/** Set by an agent's CRM connection and used only by its CRM tools. */
export const MANAGED_KEY = 'QUILLMOOR_CRM_TOKEN';
export const MANAGED_NAME = 'Quillmoor CRM';
export const MANAGED_NOTE =
  'Set when you connect an agent to Quillmoor CRM, and used only by its CRM tools. To disconnect it, ask the agent to disconnect from the CRM.';

export const KEY_NAME = /^[A-Za-z0-9_-]+$/;

const PROVIDER_NAMES: Record<string, string> = { brave: 'Brave', exa: 'Exa' };

export function listedKeys(entries: readonly SecretEntry[]): SecretEntry[] {
  return entries.filter((entry) => !HIDDEN_KEYS.has(entry.key));
}

export function isManaged(entry: Pick<SecretEntry, 'key'>): boolean {
  return entry.key === MANAGED_KEY;
}

export function isSearchKey(entry: SecretEntry): boolean {
  return entry.kind === 'search_provider';
}

export function displayName(entry: SecretEntry): string {
  if (isManaged(entry)) return MANAGED_NAME;
  return entry.label || entry.key;
}

export function kindBadge(entry: SecretEntry): string {
  if (isManaged(entry)) return 'Connection';
  if (!isSearchKey(entry)) return 'API key';
  const provider = entry.provider ?? '';
  return PROVIDER_NAMES[provider] ?? (provider || 'Search');
}

/** The confirmation's body for deleting a key. */
export function deleteKeyBody(entry: SecretEntry): string {
  return `This permanently removes the key.${
    isSearchKey(entry) ? ' Any agent using it for web search loses this key.' : ' Any agent using it to call outside services loses this key.'
  }`;
}

/** Why the new key cannot be saved, in the order the form checks, or null. */
export function addKeyProblem(name: string, value: string): string | null {
  const trimmed = name.trim();
  if (!trimmed) return 'Enter a name for the key.';
  if (trimmed === MANAGED_KEY) return `${MANAGED_NAME} manages that key. Pick another name.`;
  if (!KEY_NAME.test(trimmed)) return 'The name can use only letters, numbers, underscore, and dash. No spaces or other characters.';
  if (!value.trim()) return 'Paste the key value.';
  return null;
}
