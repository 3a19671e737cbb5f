// The ChatGPT and Gemini runtimes choose from the models their account offers.

import type { AgentConfigDoc, Json, RuntimeModel } from '../../foundation/api/types';

export type AccountRuntime = 'codex' | 'gemini';

export function isAccountRuntime(engine: unknown): engine is AccountRuntime {
  return engine === 'codex' || engine === 'gemini';
}

export function runtimeProduct(engine: AccountRuntime): string {
  return engine === 'codex' ? 'ChatGPT' : 'Gemini';
}

export function runtimeSection(doc: AgentConfigDoc, engine: AccountRuntime): { [member: string]: Json | undefined } {
  const section = doc[engine];
  return typeof section === 'object' && section !== null && !Array.isArray(section) ? section : {};
}

/** The section's model, else the account's default, else nothing. */
export function currentRuntimeModel(doc: AgentConfigDoc, engine: AccountRuntime, models: readonly RuntimeModel[]): string {
  const stored = runtimeSection(doc, engine).model;
  if (typeof stored === 'string' && stored) return stored;
  return models.find((model) => model.isDefault === true)?.model ?? '';
}

function supports(models: readonly RuntimeModel[], model: string, effort: unknown): boolean {
  const entry = models.find((m) => m.model === model);
  return typeof effort === 'string' && !!entry?.supportedReasoningEfforts?.includes(effort);
}

export class RuntimeChoiceRefused extends Error {}

/**
 * The document with a new model: the effort is dropped for Gemini, and for a model that does not
 * support it. A model the account does not offer is refused.
 */
export function withRuntimeModel(doc: AgentConfigDoc, engine: AccountRuntime, models: readonly RuntimeModel[], model: string): AgentConfigDoc {
  if (!models.some((entry) => entry.model === model)) throw new RuntimeChoiceRefused('That model is not offered by your account.');
  const section = runtimeSection(doc, engine);
  const effort = engine === 'gemini' || !supports(models, model, section.effort) ? null : (section.effort ?? null);
  return { ...doc, [engine]: { ...section, model, effort } };
}

/** The document with a new effort (null for the model's default); the model must support a level. */
export function withRuntimeEffort(doc: AgentConfigDoc, engine: AccountRuntime, models: readonly RuntimeModel[], effort: string): AgentConfigDoc {
  const model = currentRuntimeModel(doc, engine, models);
  if (effort && !supports(models, model, effort)) throw new RuntimeChoiceRefused('The current model does not offer that effort.');
  return { ...doc, [engine]: { ...runtimeSection(doc, engine), effort: effort || null } };
}
