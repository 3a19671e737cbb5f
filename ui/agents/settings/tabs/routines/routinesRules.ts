// The tab "Routines" as rules: what each form reads from the agent's document, what it refuses,
// and what it writes. Members are written only when they were there already or differ from
// their default, so saving an untouched form leaves a short file short.

import type { AgentConfigDoc, LearningReview } from '../../../../foundation/api/types';
import { getConfigPath, readFlag, readNumber, readText, setConfigPath, type ConfigPath } from '../../config/configPath';
import type { ConfigChange } from '../../config/configSaves';
import { DEFAULT_TIME_ZONE } from '../../kit/TimeZoneSelect';

export const HEARTBEAT_DEFAULTS = {
  interval: 30,
  window: '08:00-22:00',
  timezone: DEFAULT_TIME_ZONE,
  instructions: 'Review and update your daily logs.',
} as const;
export const DEFAULT_REFLECTION_SCHEDULE = '30 2 * * *';

const has = (doc: AgentConfigDoc, path: ConfigPath) => getConfigPath(doc, path) !== undefined;

/** Writes `value` when the document has the member already or the value is not the default. */
function setUnlessDefault(doc: AgentConfigDoc, path: ConfigPath, value: string, fallback: string): AgentConfigDoc {
  return has(doc, path) || value !== fallback ? setConfigPath(doc, path, value) : doc;
}

// ------------------------------------------------------------------------------- Heartbeat

export interface HeartbeatFields {
  enabled: boolean;
  interval: string;
  start: string;
  end: string;
  timezone: string;
  instructions: string;
  cap: string;
}

const WINDOW = /^\s*(\d{1,2}):(\d{2})-(\d{1,2}):(\d{2})\s*$/;

/** A stored "H:MM-HH:MM" window with the hours padded, or null when it does not read as one. */
export function parseWindow(value: unknown): { start: string; end: string } | null {
  const match = typeof value === 'string' ? WINDOW.exec(value) : null;
  if (!match) return null;
  return { start: `${match[1].padStart(2, '0')}:${match[2]}`, end: `${match[3].padStart(2, '0')}:${match[4]}` };
}

export function readHeartbeat(doc: AgentConfigDoc): HeartbeatFields {
  const at = (key: string) => getConfigPath(doc, ['heartbeat', key]);
  const window = parseWindow(at('active_hours')) ?? (parseWindow(HEARTBEAT_DEFAULTS.window) as { start: string; end: string });
  const cap = readNumber(at('max_budget_usd'), Number.NaN);
  return {
    enabled: readFlag(at('enabled'), false),
    interval: String(readNumber(at('interval_minutes'), HEARTBEAT_DEFAULTS.interval)),
    ...window,
    timezone: readText(at('timezone'), HEARTBEAT_DEFAULTS.timezone),
    instructions: readText(at('instructions'), HEARTBEAT_DEFAULTS.instructions),
    cap: Number.isFinite(cap) ? String(cap) : '',
  };
}

export function windowHint(start: string, end: string): string {
  return start > end
    ? `This window runs overnight, from ${start} until ${end} the next day, in the time zone below.`
    : 'Check-ins only happen inside this window, in the time zone below.';
}

/** Why the form cannot be saved as typed, or null. */
export function heartbeatProblem(fields: HeartbeatFields, capShown: boolean): string | null {
  const interval = fields.interval.trim();
  if (!/^\d+$/.test(interval) || Number(interval) < 1) return 'Enter a whole number of minutes above 0.';
  if (!fields.start || !fields.end || fields.start === fields.end) return 'The start and end times must be different.';
  const cap = fields.cap.trim();
  if (capShown && cap !== '' && !(Number.isFinite(Number(cap)) && Number(cap) > 0)) {
    return 'Enter an amount above $0, or leave it empty for no cap.';
  }
  return null;
}

export function heartbeatChange(fields: HeartbeatFields, capShown: boolean): ConfigChange {
  return (doc) => {
    let next = setConfigPath(doc, ['heartbeat', 'enabled'], fields.enabled);
    next = setConfigPath(next, ['heartbeat', 'interval_minutes'], Number(fields.interval.trim()));
    next = setUnlessDefault(next, ['heartbeat', 'active_hours'], `${fields.start}-${fields.end}`, HEARTBEAT_DEFAULTS.window);
    next = setUnlessDefault(next, ['heartbeat', 'timezone'], fields.timezone, HEARTBEAT_DEFAULTS.timezone);
    next = setUnlessDefault(next, ['heartbeat', 'instructions'], fields.instructions, HEARTBEAT_DEFAULTS.instructions);
    if (capShown) {
      const cap = fields.cap.trim();
      next = setConfigPath(next, ['heartbeat', 'max_budget_usd'], cap === '' ? undefined : Number(cap));
    }
    return next;
  };
}

// ------------------------------------------------------------------------ Nightly reflection

export interface ReflectionFields {
  enabled: boolean;
  /** A stored schedule that is not a simple daily time; it is kept as it is. */
  custom: string | null;
  time: string;
  timezone: string;
  telegram: boolean;
  selfEdit: boolean;
  dryRun: boolean;
}

const DAILY = /^(\d{1,2}) (\d{1,2}) \* \* \*$/;

/** "M H * * *" as "HH:MM", or null for any other schedule. */
export function dailyTime(schedule: string): string | null {
  const match = DAILY.exec(schedule);
  if (!match || Number(match[1]) > 59 || Number(match[2]) > 23) return null;
  return `${match[2].padStart(2, '0')}:${match[1].padStart(2, '0')}`;
}

export function readReflection(doc: AgentConfigDoc): ReflectionFields {
  const at = (key: string) => getConfigPath(doc, ['dream', key]);
  const schedule = readText(at('schedule'), DEFAULT_REFLECTION_SCHEDULE);
  const time = dailyTime(schedule);
  return {
    enabled: readFlag(at('enabled'), true),
    custom: time === null ? schedule : null,
    time: time ?? '02:30',
    timezone: readText(at('timezone'), DEFAULT_TIME_ZONE),
    telegram: at('delivery') !== 'none',
    selfEdit: readFlag(at('self_edit'), true),
    dryRun: readFlag(at('dry_run'), false),
  };
}

const TIME_OF_DAY = /^([01]\d|2[0-3]):([0-5]\d)$/;

export function reflectionProblem(fields: ReflectionFields): string | null {
  return fields.custom === null && !TIME_OF_DAY.test(fields.time) ? 'Enter a time of day.' : null;
}

export function reflectionChange(fields: ReflectionFields): ConfigChange {
  return (doc) => {
    let next = setConfigPath(doc, ['dream', 'enabled'], fields.enabled);
    if (fields.custom === null) {
      const [hour, minute] = fields.time.split(':').map(Number);
      next = setUnlessDefault(next, ['dream', 'schedule'], `${minute} ${hour} * * *`, DEFAULT_REFLECTION_SCHEDULE);
    }
    next = setUnlessDefault(next, ['dream', 'timezone'], fields.timezone, DEFAULT_TIME_ZONE);
    next = setConfigPath(next, ['dream', 'delivery'], fields.telegram ? 'telegram' : 'none');
    next = setConfigPath(next, ['dream', 'self_edit'], fields.selfEdit);
    return setConfigPath(next, ['dream', 'dry_run'], fields.dryRun);
  };
}

// ----------------------------------------------------------------- Schedules the agent sets

export interface SchedulesFields {
  enabled: boolean;
  otherChats: boolean;
}

export function readSchedules(doc: AgentConfigDoc): SchedulesFields {
  const other = getConfigPath(doc, ['schedules', 'other_chats']);
  return { enabled: readFlag(getConfigPath(doc, ['schedules', 'enabled']), true), otherChats: other !== 'off' && other !== false };
}

export function schedulesChange(fields: SchedulesFields): ConfigChange {
  return (doc) => {
    const next = setConfigPath(doc, ['schedules', 'enabled'], fields.enabled);
    const path = ['schedules', 'other_chats'];
    return has(doc, path) || !fields.otherChats ? setConfigPath(next, path, fields.otherChats ? 'one_shot' : 'off') : next;
  };
}

// --------------------------------------------------------------------------- Learning review

export interface LearningFields {
  enabled: boolean;
  reviews: string;
  budget: string;
}

export function readLearning(record: LearningReview): LearningFields {
  const cap = record.today?.reviews_cap;
  const budget = record.daily_budget_usd;
  return {
    enabled: record.enabled === true,
    reviews: typeof cap === 'number' ? String(cap) : '',
    budget: typeof budget === 'number' ? String(budget) : '',
  };
}

export function learningProblem(fields: LearningFields, metered: boolean): string | null {
  const reviews = fields.reviews.trim();
  if (!/^\d+$/.test(reviews) || Number(reviews) > 12) return 'Enter a whole number from 0 to 12.';
  const budget = fields.budget.trim();
  if (metered && (budget === '' || !Number.isFinite(Number(budget)) || Number(budget) < 0)) return 'Enter an amount of $0 or more.';
  return null;
}

/** Writes only what differs from the loaded record. */
export function learningChange(record: LearningReview, fields: LearningFields, metered: boolean): ConfigChange {
  return (doc) => {
    let next = doc;
    if (fields.enabled !== (record.enabled === true)) next = setConfigPath(next, ['learning', 'enabled'], fields.enabled);
    const reviews = Number(fields.reviews.trim());
    if (reviews !== record.today?.reviews_cap) next = setConfigPath(next, ['learning', 'max_reviews_per_day'], reviews);
    const budget = Number(fields.budget.trim());
    if (metered && budget !== record.daily_budget_usd) next = setConfigPath(next, ['learning', 'daily_budget_usd'], budget);
    return next;
  };
}

function tokensText(count: number): string {
  return count >= 1000 ? `${Math.round(count / 1000)}k tokens` : `${count} tokens`;
}

const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export function learningTodayText(record: LearningReview): string {
  const today = record.today ?? {};
  if (today.capped) return 'Today’s limit is reached. Tonight’s dream still looks at every conversation.';
  if (!num(today.reviews)) return 'Today: no reviews yet.';
  let text = `Today: ${num(today.reviews)} of ${num(today.reviews_cap)} reviews, ${num(today.triage)} quick checks · ${tokensText(num(today.input_tokens) + num(today.output_tokens))}`;
  if (today.metered && num(today.cost_usd) > 0) text += ` · $${num(today.cost_usd).toFixed(2)}`;
  return text;
}

/** The entry's time as 24-hour HH:MM on this computer's clock; empty when it does not parse. */
export function entryTime(ts: unknown): string {
  let date: Date | null = null;
  if (typeof ts === 'number' && Number.isFinite(ts)) date = new Date(ts < 1e12 ? ts * 1000 : ts);
  else if (typeof ts === 'string' && ts.trim()) date = new Date(ts);
  if (!date || Number.isNaN(date.getTime())) return '';
  return `${String(date.getHours()).padStart(2, '0')}:${String(date.getMinutes()).padStart(2, '0')}`;
}

const count = (value: unknown) => (Array.isArray(value) ? value.length : num(value));
const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

type LearningEntry = NonNullable<LearningReview['recent']>[number];

export function entryOutcome(entry: LearningEntry): string {
  switch (entry.outcome) {
    case 'applied': {
      const applied = count(entry.applied);
      const proposals = count(entry.proposals);
      return applied > 0 || proposals === 0 ? `Saved ${plural(applied, 'note', 'notes')}` : `Proposed ${plural(proposals, 'change', 'changes')}`;
    }
    case 'nothing':
      return 'Nothing worth saving';
    case 'failed':
      return `Failed: ${entry.reason ?? ''}`;
    case 'review':
      return 'Sent to review';
    case 'capped':
      return 'Skipped: daily limit reached';
    default:
      return `Skipped: ${entry.reason ?? ''}`;
  }
}

export function entryText(entry: LearningEntry): string {
  return `${entryTime(entry.ts)} · ${entry.title || entry.session_slug || ''} · ${entryOutcome(entry)}`;
}
