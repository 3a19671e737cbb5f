// Where the settings frame opens: on the tab and agent a settings intent names, else on the
// remembered tab for the active agent.

import type { SettingsIntent } from '../../conversations/store/types';
import { resolveTab, type TabEnv, type TabId } from './catalogue';

export interface OpeningInput {
  intent: SettingsIntent | null;
  lastTab: string;
  /** The roster, by id and slug. */
  roster: ReadonlyArray<{ id: string; slug: string }>;
  activeAgentId: string;
  env: TabEnv;
}

export interface Opening {
  tab: TabId;
  agentId: string;
}

export function settingsOpening({ intent, lastTab, roster, activeAgentId, env }: OpeningInput): Opening {
  if (!intent) return { tab: resolveTab(lastTab, env), agentId: activeAgentId };
  const scope = typeof intent.scopeAgentId === 'string' ? intent.scopeAgentId : '';
  const scoped = scope ? roster.find((agent) => agent.id === scope || agent.slug === scope) : undefined;
  return { tab: resolveTab(intent.tab, env), agentId: scoped?.id ?? activeAgentId };
}
