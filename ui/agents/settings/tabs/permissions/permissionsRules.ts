// The rules of the Permissions tab: team keys, agent-to-agent limits, tool rules and the words of
// the approval history.

import type { Json, PermissionDecision } from '../../../../foundation/api/types';

// ---- Team -------------------------------------------------------------------------------------

export interface TeamMember {
  name: string;
  keys: string[];
}

export type TeamKeyKind = 'whatsapp' | 'whatsapp-lid' | 'telegram';

export const TEAM_KEY_KINDS: readonly { kind: TeamKeyKind; label: string }[] = [
  { kind: 'whatsapp', label: 'WhatsApp number' },
  { kind: 'whatsapp-lid', label: 'WhatsApp ID' },
  { kind: 'telegram', label: 'Telegram user ID' },
];

/** The team as the document holds it: non-objects ignored, a missing name empty, non-text keys dropped. */
export function readTeam(raw: Json | undefined): TeamMember[] {
  if (!Array.isArray(raw)) return [];
  const team: TeamMember[] = [];
  for (const entry of raw) {
    if (typeof entry !== 'object' || entry === null || Array.isArray(entry)) continue;
    const name = typeof entry.name === 'string' ? entry.name : '';
    const keys = Array.isArray(entry.keys) ? entry.keys.filter((key): key is string => typeof key === 'string') : [];
    team.push({ name, keys });
  }
  return team;
}

const KEY_FORMS: readonly [RegExp, (match: RegExpMatchArray) => string][] = [
  [/^telegram:(\d+)$/, (m) => `Telegram ${m[1]}`],
  [/^whatsapp:(\+\d{6,15})$/, (m) => `WhatsApp ${m[1]}`],
  [/^whatsapp-lid:(\d+)$/, (m) => `WhatsApp ID ${m[1]}`],
];

/** How a key reads in the list, and whether it is one of the forms chats arrive with. */
export function describeTeamKey(key: string): { text: string; known: boolean } {
  for (const [form, words] of KEY_FORMS) {
    const match = key.match(form);
    if (match) return { text: words(match), known: true };
  }
  return { text: key, known: false };
}

/** The trimmed name, or the refusal. */
export function checkMemberName(name: string): { name: string } | { problem: string } {
  const trimmed = name.trim();
  if (trimmed.length < 1 || trimmed.length > 100) return { problem: 'Give the person a name (up to 100 characters).' };
  return { name: trimmed };
}

/** The key a typed number or id makes, or the refusal. Blanks, hyphens, brackets and one leading "+" go. */
export function teamKeyFromInput(kind: TeamKeyKind, typed: string): { key: string } | { problem: string } {
  const digits = typed.replace(/[\s\-()]/g, '').replace(/^\+/, '');
  if (kind === 'whatsapp') {
    if (!/^\d{6,15}$/.test(digits)) return { problem: 'A WhatsApp number has 6 to 15 digits, with the country code.' };
    return { key: `whatsapp:+${digits}` };
  }
  if (!/^\d+$/.test(digits)) return { problem: 'That ID is only digits.' };
  return { key: kind === 'telegram' ? `telegram:${digits}` : `whatsapp-lid:${digits}` };
}

/** The team with the new person, or who already holds the key. */
export function addTeamMember(team: TeamMember[], name: string, key: string): { team: TeamMember[] } | { holder: string } {
  const holder = team.find((member) => member.keys.includes(key));
  if (holder) return { holder: holder.name };
  return { team: [...team, { name, keys: [key] }] };
}

/** The team without everyone who has the same name and the same keys in the same order. */
export function removeTeamMember(team: TeamMember[], gone: TeamMember): TeamMember[] {
  const same = (member: TeamMember) =>
    member.name === gone.name && member.keys.length === gone.keys.length && member.keys.every((key, i) => key === gone.keys[i]);
  return team.filter((member) => !same(member));
}

// ---- Agent-to-agent conversations --------------------------------------------------------------

export interface InterAgent {
  enabled: boolean;
  can_initiate_with: string[];
  allow_file_share: boolean;
  notify_telegram_on_close: boolean;
  max_concurrent_rooms: number;
  max_spawns_per_turn: number;
  max_room_chain: number;
  max_share_bytes: number;
  max_turns_per_room: number;
  room_timeout_s: number;
  turn_timeout_s: number;
  job_timeout_s: number;
  job_max_budget_usd: number;
}

export type InterAgentLimit = Exclude<keyof InterAgent, 'enabled' | 'can_initiate_with' | 'allow_file_share' | 'notify_telegram_on_close'>;

export const INTER_AGENT_LIMIT_DEFAULTS: Record<InterAgentLimit, number> = {
  max_concurrent_rooms: 5,
  max_spawns_per_turn: 5,
  max_room_chain: 1,
  max_share_bytes: 26214400,
  max_turns_per_room: 12,
  room_timeout_s: 1200,
  turn_timeout_s: 3600,
  job_timeout_s: 7200,
  job_max_budget_usd: 10,
};

/** The settings with their defaults wherever a member is missing or not a finite number. */
export function readInterAgent(raw: Json | undefined): InterAgent {
  const section = typeof raw === 'object' && raw !== null && !Array.isArray(raw) ? raw : {};
  const flag = (key: string, fallback: boolean) => (typeof section[key] === 'boolean' ? (section[key] as boolean) : fallback);
  const limits = {} as Record<InterAgentLimit, number>;
  for (const key of Object.keys(INTER_AGENT_LIMIT_DEFAULTS) as InterAgentLimit[]) {
    const value = section[key];
    limits[key] = typeof value === 'number' && Number.isFinite(value) ? value : INTER_AGENT_LIMIT_DEFAULTS[key];
  }
  const list = Array.isArray(section.can_initiate_with) ? section.can_initiate_with.filter((entry): entry is string => typeof entry === 'string') : [];
  return {
    enabled: flag('enabled', false),
    can_initiate_with: list,
    allow_file_share: flag('allow_file_share', false),
    notify_telegram_on_close: flag('notify_telegram_on_close', true),
    ...limits,
  };
}

export const agentAddress = (slug: string) => `agent:${slug}`;

/** The list with `slug` ticked or unticked; blanks and any earlier form of the entry go. */
export function tickAgent(list: readonly string[], slug: string, ticked: boolean): string[] {
  const address = agentAddress(slug);
  const rest = list.map((entry) => entry.trim()).filter((entry) => entry !== '' && entry !== address && entry !== slug);
  return ticked ? [...rest, address] : rest;
}

/** Saved entries that name no local agent's address. */
export function unmatchedEntries(list: readonly string[], localSlugs: readonly string[]): string[] {
  const addresses = new Set(localSlugs.map(agentAddress));
  return list.map((entry) => entry.trim()).filter((entry) => entry !== '' && !addresses.has(entry));
}

export function unmatchedText(entries: readonly string[]): string {
  const one = entries.length === 1;
  return (
    `${one ? 'One entry' : `${entries.length} entries`} in the saved list (${entries.join(', ')}) ${one ? 'does' : 'do'} not match any agent here, ` +
    `so ${one ? 'it allows' : 'they allow'} nothing. Left alone in case you put ${one ? 'it' : 'them'} there on purpose — tick the agent above to allow it properly.`
  );
}

/** A size in megabytes as the share limit's help reads it. */
export function megabytesText(bytes: number): string {
  const mb = bytes / 1048576;
  if (mb >= 10) return String(Math.round(mb));
  const rounded = Math.round(mb * 100) / 100;
  if (rounded === 0 && bytes > 0) return 'under 0.01';
  return String(rounded);
}

/** The value a limit field commits: a whole number not below the minimum, else null (put back). */
export function limitFromInput(typed: string, minimum: number): number | null {
  const text = typed.trim();
  if (!/^-?\d+$/.test(text)) return null;
  const value = Number(text);
  return Number.isSafeInteger(value) && value >= minimum ? value : null;
}

// ---- Tool rules -------------------------------------------------------------------------------

/** The rules as the document holds them: text entries only. */
export function readRules(raw: Json | undefined): string[] {
  return Array.isArray(raw) ? raw.filter((rule): rule is string => typeof rule === 'string') : [];
}

/** Trimmed, without blanks or repeats, first occurrence first. */
export function cleanRules(rules: readonly string[]): string[] {
  const seen = new Set<string>();
  for (const rule of rules) {
    const trimmed = rule.trim();
    if (trimmed) seen.add(trimmed);
  }
  return [...seen];
}

// A tool name (letters, digits, "_", "-", ".", with "*" as a wildcard), optionally followed by a
// pattern in brackets that holds something and closes at the end.
const TOOL_RULE = /^[A-Za-z0-9_.*-]+(\([^()\n]*(\([^()\n]*\)[^()\n]*)*\))?$/;

/** Why a typed rule would not be understood, or null when it reads as a rule. */
export function toolRuleProblem(rule: string): string | null {
  const trimmed = rule.trim();
  if (trimmed === '') return null;
  if (!TOOL_RULE.test(trimmed) || /\(\s*\)$/.test(trimmed)) {
    return 'A rule is a tool name, optionally followed by a pattern in brackets, like Bash(git *) or mcp__github__*.';
  }
  return null;
}

// ---- Approval history ---------------------------------------------------------------------------

export type HistoryFilter = 'all' | 'people' | 'denied';

export const HISTORY_FILTERS: readonly { value: HistoryFilter; label: string }[] = [
  { value: 'all', label: 'All' },
  { value: 'people', label: 'Answered by a person' },
  { value: 'denied', label: 'Denied' },
];

/** A time in the user's locale, or the text as it came when it does not parse. */
export function decisionTime(at: string | undefined, locale?: string): string {
  if (!at) return '';
  const time = Date.parse(at);
  if (Number.isNaN(time)) return at;
  return new Date(time).toLocaleString(locale);
}

const AUTOMATIC_OUTCOMES: Record<string, string> = {
  hard_block: 'Blocked by a setting',
  timeout: 'Denied: nobody answered in time',
  turn_ended: 'Denied: the reply ended first',
  agent_stopped: 'Denied: the agent stopped',
};

/** What one history line shows. `granting` is the decision a session allow came from, when loaded. */
export interface HistoryLine {
  kind: 'mode' | 'tool';
  time: string;
  tool: string;
  summary: string;
  outcome: string;
  denied: boolean;
  who: string;
}

function whoText(entry: PermissionDecision, mode: boolean): string {
  const telegram = entry.surface === 'telegram';
  if (mode) {
    if (entry.surface === 'app') return 'Changed in the Quillmoor app';
    if (telegram) return entry.who_name ? `Changed by ${entry.who_name} on Telegram` : 'Changed on Telegram';
    return 'Changed';
  }
  if (entry.basis !== 'person') return 'Automatic';
  if (entry.surface === 'app') return 'In the Quillmoor app';
  if (telegram && entry.who_name) return `${entry.who_name} on Telegram`;
  return 'By a person';
}

function outcomeText(entry: PermissionDecision, byId: ReadonlyMap<string, PermissionDecision>, locale?: string): string {
  const denied = entry.decision === 'deny';
  if (entry.basis === 'person') {
    if (denied) return 'Denied';
    if (entry.tool === 'CronGateCommand') return 'Allowed: this command may now run before scheduled jobs';
    if (entry.scope === 'session') {
      if (entry.session_applied === true) return 'Allowed in this chat until restart';
      if (entry.session_applied === false) return 'Allowed once (Allow in this chat doesn’t apply here)';
    }
    return 'Allowed once';
  }
  if (entry.basis === 'session_allow') {
    const granting = entry.granted_by ? byId.get(entry.granted_by) : undefined;
    return granting ? `Allowed: Allow in this chat from ${decisionTime(granting.at, locale)}` : 'Allowed: Allow in this chat earlier';
  }
  const automatic = entry.basis ? AUTOMATIC_OUTCOMES[entry.basis] : undefined;
  if (automatic) return automatic;
  return denied ? 'Denied' : 'Allowed';
}

/** The lines of the loaded history, in the order they came (newest first). */
export function historyLines(decisions: readonly PermissionDecision[], locale?: string): HistoryLine[] {
  const byId = new Map(decisions.map((entry) => [entry.id, entry]));
  return decisions.map((entry) => {
    const mode = entry.basis === 'mode_change';
    return {
      kind: mode ? 'mode' : 'tool',
      time: decisionTime(entry.at, locale),
      tool: entry.tool === 'CronGateCommand' ? 'Scheduled job check' : (entry.tool ?? ''),
      summary: mode ? `Mode changed: ${entry.summary ?? ''}` : (entry.summary ?? ''),
      outcome: mode ? '' : outcomeText(entry, byId, locale),
      denied: entry.decision === 'deny' || entry.basis === 'hard_block',
      who: whoText(entry, mode),
    };
  });
}
