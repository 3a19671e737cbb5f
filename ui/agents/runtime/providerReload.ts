// Switching the provider of every agent reports the agents that could not take the change; the
// panels name them and offer to try again.

import { useMemo } from 'react';
import { useChatStore } from '../../conversations/store/useChatStore';
import { applyOverride } from '../sidebar/rules';

/** "Could not update: Ada, Bruno. <what to do>" with each agent's shown name (its slug when unknown). */
export function failedAgentsText(slugs: readonly string[], names: ReadonlyMap<string, string>, next: string): string {
  return `Could not update: ${slugs.map((slug) => names.get(slug) || slug).join(', ')}. ${next}`;
}

/** The agents' shown names by slug, as the sidebar shows them. */
export function useAgentNames(): ReadonlyMap<string, string> {
  const roster = useChatStore((state) => state.fetchedAgents);
  const overrides = useChatStore((state) => state.agentOverrides);
  return useMemo(() => new Map(roster.map((agent) => [agent.slug, applyOverride(agent, overrides[agent.id]).name])), [roster, overrides]);
}
