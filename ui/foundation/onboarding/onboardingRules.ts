// The first run's decisions, apart from its views: where the flow may go next, what the provider
// check found, what the new agent is created with, and what happens once it is revealed.
import { GEMINI_DEFAULT_CONTEXT_WINDOW, type CreateAgentInput, type CreateAgentResult } from '../../agents/creation';
import type { IdentityValues } from '../../agents/identity/IdentityEditor';
import type { RuntimeId } from '../../agents/runtime/RuntimeSelect';
import type { AgentRow, ClaudeAccount, Diagnostics } from '../api/types';

export type Step = 1 | 2 | 3 | 4;

/** The flow only moves forward: a step behind the current one is never shown again. */
export function forwardStep(current: Step, wanted: Step): Step {
  return wanted > current ? wanted : current;
}

export interface ProviderCheck {
  authOk: boolean;
  claudeAuth: ClaudeAccount | null;
  /** Whether Claude Code is on this computer; null when the service did not say. */
  claudeInstalled: boolean | null;
  agents: AgentRow[];
}

export function readProviderCheck(diagnostics: Diagnostics, agents: AgentRow[]): ProviderCheck {
  const claude = diagnostics.tools?.find((tool) => tool.name === 'claude');
  return {
    authOk: diagnostics.auth_state === 'ok',
    claudeAuth: diagnostics.claude_auth ?? null,
    claudeInstalled: claude ? claude.available === true : null,
    agents,
  };
}

/** Leaving the provider step: an agent that exists by now (made here earlier or in another window) ends the flow. */
export function afterProviders(agents: ReadonlyArray<{ slug: string }>): { done: string } | { step: 3 } {
  const first = agents[0];
  return first ? { done: first.slug } : { step: 3 };
}

/** The account's sign-in is a metered key rather than the subscription. */
export function isKeyAccount(account: ClaudeAccount | null): boolean {
  return /api|key/i.test(account?.authType ?? '');
}

/** What the first agent is created with: the runtime when it is not Claude, and Gemini's kept context limit. */
export function firstAgentInput(values: IdentityValues, engine: RuntimeId, geminiContextLimit: number): CreateAgentInput {
  const input: CreateAgentInput = { name: values.name, emoji: values.emoji, identity: values.identity };
  if (values.personaAxes) input.personaAxes = values.personaAxes;
  if (engine !== 'claude') input.engine = engine;
  if (engine === 'gemini') input.gemini = { context_window: geminiContextLimit };
  return input;
}

export const DEFAULT_GEMINI_CONTEXT_LIMIT = GEMINI_DEFAULT_CONTEXT_WINDOW;

export interface MeetState {
  slug: string;
  notStarted: boolean;
}

/**
 * The revealed agent: the slug step 4 opens, whether it gets the not-started note, and whether
 * it greets the user first (only an agent that runs can).
 */
export function meetAgent(result: CreateAgentResult): MeetState & { greet: boolean } {
  return { slug: result.slug, notStarted: !result.started, greet: result.started };
}
