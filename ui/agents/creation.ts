// Creating an agent: its id from its name, the creation and first start on the service, and the
// text a failed creation shows.
import { api } from '../foundation/api';
import { errorText } from '../foundation/client/errors';
import { useChatStore } from '../conversations/store';
import type { AgentConfigDoc, CreateAgentAnswer, CreateAgentRequest } from '../foundation/api/types';
import type { AgentOverride } from '../conversations/store/types';
import { isNeutralAxes, type PersonaAxes } from './identity/personaAxes';

export const GEMINI_DEFAULT_CONTEXT_WINDOW = 1048576;
const DEFAULT_EMOJI = '🤖';

/** Lower-case; every run of characters other than a–z and 0–9 becomes one hyphen; no hyphen at either end. */
export function nameToSlug(name: string): string {
  return name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
}

export interface CreateAgentInput {
  name: string;
  emoji: string;
  /** The personality seed, the start of the agent's soul file. */
  identity: string;
  personaAxes?: PersonaAxes;
  engine?: string;
  gemini?: { context_window: number };
}

export interface CreateAgentResult {
  slug: string;
  directory: string;
  started: boolean;
  startError?: string;
}

export interface CreationDeps {
  createAgent: (request: CreateAgentRequest) => Promise<CreateAgentAnswer>;
  getAgentConfig: (slug: string) => Promise<AgentConfigDoc>;
  putAgentConfig: (slug: string, doc: AgentConfigDoc, options: { description: string }) => Promise<unknown>;
  startAgent: (slug: string) => Promise<void>;
  setAgentEngine: (id: string, engine: string) => void;
  setAgentOverride: (id: string, patch: Partial<AgentOverride>) => void;
}

/** The service's catalogue and the chat store, as the interface itself creates agents. */
export function serviceCreationDeps(): CreationDeps {
  return {
    createAgent: (request) => api.createAgent(request),
    getAgentConfig: (slug) => api.getAgentConfig(slug),
    putAgentConfig: (slug, doc, options) => api.putAgentConfig(slug, doc, options),
    startAgent: (slug) => api.startAgent(slug),
    setAgentEngine: (id, engine) => useChatStore.getState().setAgentEngine(id, engine),
    setAgentOverride: (id, patch) => useChatStore.getState().setAgentOverride(id, patch),
  };
}

/**
 * Creates the agent and tries to start it. A refused creation rejects; a failed start does not:
 * the agent exists, and the result says it did not start and why.
 */
export async function createAndStartAgent(
  input: CreateAgentInput,
  deps: CreationDeps = serviceCreationDeps(),
): Promise<CreateAgentResult> {
  const slug = nameToSlug(input.name);
  if (!slug) throw new Error('A name is required.');
  const name = input.name.trim();
  const emoji = input.emoji.trim();
  const identity = input.identity.trim();

  const request: CreateAgentRequest = { slug };
  if (name) request.name = name;
  if (emoji) request.emoji = emoji;
  if (identity) request.identity = identity;
  if (input.personaAxes && !isNeutralAxes(input.personaAxes)) request.persona_axes = { ...input.personaAxes };
  if (input.engine) request.engine = input.engine;
  const answer = await deps.createAgent(request);

  if (input.engine) deps.setAgentEngine(slug, input.engine);

  let started = true;
  let startError: string | undefined;
  try {
    if (input.engine === 'gemini') {
      const doc = await deps.getAgentConfig(slug);
      const gemini = input.gemini ?? { context_window: GEMINI_DEFAULT_CONTEXT_WINDOW };
      await deps.putAgentConfig(slug, { ...doc, gemini: { ...gemini } }, { description: 'Set Gemini context limit' });
    }
    await deps.startAgent(slug);
  } catch (error) {
    started = false;
    startError = error instanceof Error ? error.message : String(error);
  }

  const override: Partial<AgentOverride> = {};
  if (name) override.name = name;
  if (emoji && emoji !== DEFAULT_EMOJI) override.emoji = emoji;
  if (Object.keys(override).length > 0) deps.setAgentOverride(slug, override);

  const result: CreateAgentResult = { slug, directory: answer?.directory ?? '', started };
  if (startError !== undefined) result.startError = startError;
  return result;
}

/**
 * The text a failed creation shows: a name already taken gets a sentence that says what to do;
 * anything else shows as every failure does (the service's detail, else the message).
 */
export function createFailureMessage(error: unknown, slug: string): string {
  const { message, detail } = (typeof error === 'object' && error !== null ? error : {}) as { message?: unknown; detail?: unknown };
  const text = typeof message === 'string' ? message : String(error);
  if (!/^\s*409\b/.test(text)) return errorText(error, text);
  if (typeof detail === 'string' && detail && detail !== `agent '${slug}' already exists`) return detail;
  return `An agent named "${slug}" already exists. Choose a different name.`;
}
