// The rules of the per-agent secret field: where an agent's own key lives (its secret store, or an
// older plain-text copy in tolve.yaml), what the field says about it, and what a change did.

import type { AgentConfigDoc } from '../../../foundation/api/types';
import { getConfigPath, type ConfigPath } from '../config/configPath';
import type { SaveOutcome } from '../config/saveOutcome';

/** One key an agent keeps for itself: its name in the secret store, where tolve.yaml used to hold it, and its noun. */
export interface AgentSecretDefinition {
  key: string;
  path: ConfigPath;
  noun: string;
}

export const AGENT_SECRETS = {
  telegram: { key: 'QUILLMOOR_TELEGRAM_BOT_TOKEN', path: ['telegram', 'token'], noun: 'Telegram bot token' },
  elevenlabs: { key: 'QUILLMOOR_ELEVENLABS_API_KEY', path: ['tts', 'elevenlabs_api_key'], noun: 'ElevenLabs API key' },
  gemini: { key: 'QUILLMOOR_GEMINI_API_KEY', path: ['stt', 'gemini_api_key'], noun: 'Gemini API key' },
  obsidian: { key: 'QUILLMOOR_OBSIDIAN_API_KEY', path: ['obsidian', 'api_key'], noun: 'Obsidian API key' },
} as const satisfies Record<string, AgentSecretDefinition>;

/** Where the key is: in tolve.yaml (as the key itself, or as a reference to an environment variable) and/or in the store. */
export interface SecretPlace {
  /** The text at the definition's path, empty when there is none. */
  fileValue: string;
  inFile: boolean;
  /** In the file as the key itself, not as a "${…}" reference. */
  plain: boolean;
  inStore: boolean;
  set: boolean;
}

export function secretPlace(doc: AgentConfigDoc | undefined, definition: AgentSecretDefinition, storedKeys: ReadonlySet<string> | null): SecretPlace {
  const raw = getConfigPath(doc, definition.path);
  const fileValue = typeof raw === 'string' ? raw : '';
  const inFile = fileValue.trim() !== '';
  const inStore = storedKeys?.has(definition.key) ?? false;
  return { fileValue, inFile, plain: inFile && !fileValue.includes('${'), inStore, set: inFile || inStore };
}

/** What the field says while the user replaces a key that tolve.yaml still holds. */
export function replaceNote(place: SecretPlace): string | null {
  if (!place.inFile) return null;
  return place.plain
    ? 'The current key is saved in plain text in tolve.yaml. Move it to this agent’s secret store as it is, or paste a new one: either way it’s taken out of tolve.yaml.'
    : 'tolve.yaml points this key at an environment variable. A key you save here replaces that line.';
}

/** Why a pasted value is not sent, or null when it may be. */
export function secretInputProblem(text: string, noun: string): string | null {
  const value = text.trim();
  if (value === '') return `Paste the ${noun} first.`;
  if (/\s/.test(value)) return `The ${noun} has a space or line break inside it. Copy it again as one piece and paste it here.`;
  return null;
}

/** The outcome of several writes taken together: a flag is set when any write set it. */
export function combineOutcomes(outcomes: readonly SaveOutcome[]): SaveOutcome | null {
  if (outcomes.length === 0) return null;
  const combined: SaveOutcome = {
    restartRequired: outcomes.some((o) => o.restartRequired),
    applied: outcomes.some((o) => o.applied),
    reloadFailed: outcomes.some((o) => o.reloadFailed),
  };
  const blockedBy = outcomes.flatMap((o) => o.blockedBy ?? []);
  if (combined.reloadFailed && blockedBy.length > 0) combined.blockedBy = blockedBy;
  return combined;
}
