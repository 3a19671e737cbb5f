// The settings tabs: their ids, labels and descriptions, when each is shown, and how a requested
// tab name (an id or an older name) resolves in this environment. What each tab draws is in
// tabBodies.tsx.

export type InstallationTabId = 'providers' | 'keys' | 'operator-bot' | 'system';
export type AgentTabId =
  | 'general'
  | 'personality'
  | 'model'
  | 'skills'
  | 'tools'
  | 'apps'
  | 'channels'
  | 'remote-contacts'
  | 'routines'
  | 'permissions'
  | 'prompt';
export type TabId = InstallationTabId | AgentTabId;

/** What decides which tabs are shown. */
export interface TabEnv {
  devMode: boolean;
  hosted: boolean;
}

export interface TabEntry<Id extends TabId = TabId> {
  id: Id;
  group: 'installation' | 'agent';
  label: (env: TabEnv) => string;
  /** `name` is the configured agent's display name, or "This agent". */
  description: (name: string, env: TabEnv) => string;
  shown: (env: TabEnv) => boolean;
}

const always = () => true;
const notHosted = (env: TabEnv) => !env.hosted;
const fixed = (text: string) => () => text;

export const INSTALLATION_TABS: readonly TabEntry<InstallationTabId>[] = [
  {
    id: 'providers',
    group: 'installation',
    label: fixed('AI providers'),
    description: fixed('Sign in to the AI service your agents think with, and see what today has cost.'),
    shown: always,
  },
  {
    id: 'keys',
    group: 'installation',
    label: fixed('API keys'),
    description: fixed('Keys your agents use for web search and for calling other services. A saved key is never shown again.'),
    shown: always,
  },
  {
    id: 'operator-bot',
    group: 'installation',
    label: fixed('Operator bot'),
    description: fixed('A Telegram bot that sends WhatsApp linking codes and approval requests to the people who approve them.'),
    shown: notHosted,
  },
  {
    id: 'system',
    group: 'installation',
    label: (env) => (env.hosted ? 'Appearance & about' : 'Appearance & updates'),
    description: (_name, env) =>
      env.hosted
        ? 'Choose light or dark, and see version and build information.'
        : 'Choose light or dark, and keep Quillmoor and Claude Code up to date.',
    shown: always,
  },
];

function agentTab(id: AgentTabId, label: string, describe: (name: string) => string, shown: (env: TabEnv) => boolean = always): TabEntry<AgentTabId> {
  return { id, group: 'agent', label: fixed(label), description: (name) => describe(name), shown };
}

export const AGENT_TABS: readonly TabEntry<AgentTabId>[] = [
  agentTab('general', 'General', (name) => `${name}’s name, look and workspace.`),
  agentTab('personality', 'Personality', (name) => `${name}’s soul file: who it is, how it talks and what it cares about.`),
  agentTab('model', 'Model & memory', (name) => `Which AI model ${name} uses, how hard it thinks, what it may spend and what it remembers.`),
  agentTab('skills', 'Skills', (name) => `Ready-made know-how ${name} can use. Turn each one on or off.`),
  agentTab('tools', 'Tools', (name) => `What ${name} can reach beyond the chat: the web, a browser, your notes and other services.`),
  agentTab('apps', 'Connected apps', (name) => `Accounts ${name} can use for you, like Gmail, Calendar and Drive.`, notHosted),
  agentTab('channels', 'Channels', (name) => `Where people can talk to ${name}, and whether it sends and understands voice messages.`),
  agentTab('remote-contacts', 'Remote contacts', (name) => `Share ${name}’s card and exchange questions with agents on other installations.`),
  agentTab('routines', 'Routines', (name) => `What ${name} does on its own: regular check-ins and a nightly reflection.`),
  agentTab('permissions', 'Permissions', (name) => `What ${name} may do without asking you first, and which agents it may talk to.`),
  agentTab('prompt', 'Prompt sections', (name) => `The system prompt ${name} assembles each turn, section by section. For developers.`, (env) => env.devMode),
];

const ALL_TABS: readonly TabEntry[] = [...INSTALLATION_TABS, ...AGENT_TABS];

/** Tab names of earlier versions, still accepted in settings intents and the remembered tab. */
export const OLDER_TAB_NAMES: Readonly<Record<string, TabId>> = {
  connection: 'providers',
  secrets: 'keys',
  updates: 'system',
  about: 'system',
  agents: 'general',
  soul: 'personality',
  connectors: 'apps',
  sections: 'prompt',
};

export function tabEntry(id: TabId): TabEntry {
  return ALL_TABS.find((tab) => tab.id === id) as TabEntry;
}

export function shownTabs<Id extends TabId>(tabs: readonly TabEntry<Id>[], env: TabEnv): TabEntry<Id>[] {
  return tabs.filter((tab) => tab.shown(env));
}

/**
 * The tab a requested name opens: an id, else an older name's tab, else "providers"; a tab that
 * is not shown here falls back to "general" for agent tabs and "providers" otherwise.
 */
export function resolveTab(name: string | null | undefined, env: TabEnv): TabId {
  const requested = typeof name === 'string' ? name : '';
  const id: TabId | undefined = ALL_TABS.some((tab) => tab.id === requested)
    ? (requested as TabId)
    : Object.prototype.hasOwnProperty.call(OLDER_TAB_NAMES, requested)
      ? OLDER_TAB_NAMES[requested]
      : undefined;
  if (!id) return 'providers';
  const entry = tabEntry(id);
  if (entry.shown(env)) return id;
  return entry.group === 'agent' ? 'general' : 'providers';
}

export function isAgentTab(id: TabId): id is AgentTabId {
  return tabEntry(id).group === 'agent';
}
