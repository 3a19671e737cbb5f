// Routines as the column lists them: each routine with its scheduled session, the sessions left
// over, in order, and the words each row and its tooltip carry.

import type { RoutineRow, SessionRow } from '../../foundation/api/types';
import { parseStamp } from '../timeline/text';
import { countdown, onceText, runDayText, scheduleText } from './schedule';
import { relativeAge } from './sessionRows';

export interface RoutineEntry {
  key: string;
  name: string;
  routine: RoutineRow | null;
  session: SessionRow | null;
}

const running = (session: SessionRow | null) => !!session?.running;
export const isAgentSet = (routine: RoutineRow | null): boolean => routine?.source === 'agent';

function latestOf(entry: RoutineEntry): number {
  const times = [parseStamp(entry.routine?.last_run_at), parseStamp(entry.session?.last_message_at)].filter((t): t is number => t !== null);
  return times.length ? Math.max(...times) : Number.NEGATIVE_INFINITY;
}

/** One entry per routine (with its session of the same name), then the sessions without a routine. */
export function mergeRoutines(routines: readonly RoutineRow[], scheduled: readonly SessionRow[]): RoutineEntry[] {
  const sessionName = (s: SessionRow) => s.display_name || s.slug;
  const used = new Set<SessionRow>();
  const entries: RoutineEntry[] = routines.map((routine) => {
    const session = scheduled.find((s) => !used.has(s) && (sessionName(s) === routine.name || s.slug === routine.name)) ?? null;
    if (session) used.add(session);
    return { key: isAgentSet(routine) ? `schedule:${routine.name}` : routine.name, name: routine.name, routine, session };
  });
  for (const session of scheduled) {
    if (!used.has(session)) entries.push({ key: `session:${session.slug}`, name: sessionName(session), routine: null, session });
  }
  return entries.sort((a, b) => {
    if (running(a.session) !== running(b.session)) return running(a.session) ? -1 : 1;
    return latestOf(b) - latestOf(a);
  });
}

export const OUTCOME_WORDS: Readonly<Record<string, string>> = {
  reported: 'Reported back',
  quiet: 'Nothing to report',
  failed: 'Failed',
  stopped: 'Stopped',
};

/** "Last run: reported back", "Last 3 runs: reported back, nothing to report, failed". */
export function recentRunsLabel(recent: readonly string[]): string {
  const words = recent.map((r) => (OUTCOME_WORDS[r] ?? r).toLowerCase()).join(', ');
  const head = recent.length === 1 ? 'Last run' : `Last ${recent.length} runs`;
  return `${head}: ${words}`;
}

export interface ZoneClock {
  now: number;
  userZone: string;
}

/** A routine's schedule in words: a single run's day, or its cron text read aloud. */
export function routineScheduleText(routine: RoutineRow, clock: ZoneClock): string {
  if (routine.kind === 'once') return onceText(routine.at, routine.timezone, clock.userZone);
  return scheduleText(routine.schedule, routine.timezone, clock.userZone);
}

export function routineHint(routine: RoutineRow | null, clock: ZoneClock): string | null {
  if (!routine || !isAgentSet(routine)) return null;
  return `Set by your agent in ${routine.origin_label || 'a chat'} · ${routineScheduleText(routine, clock)}`;
}

export interface StateWord {
  text: string;
  /** The latest run failed. */
  alert: boolean;
}

/** The word at the end of a routine row. */
export function routineStateWord(entry: RoutineEntry, now: number): StateWord {
  const routine = entry.routine;
  if (routine && isAgentSet(routine) && routine.kind === 'once' && routine.status) return { text: routine.status, alert: routine.status === 'failed' };
  if (routine?.problem) return { text: 'broken', alert: true };
  if (routine && isAgentSet(routine) && routine.held) return { text: 'held', alert: false };
  if (routine && routine.enabled === false) return { text: 'off', alert: false };
  const last = routine?.last_run_at ?? entry.session?.last_message_at;
  const recent = routine?.recent ?? [];
  return { text: relativeAge(last, now), alert: recent[recent.length - 1] === 'failed' };
}

/** The routine row's tooltip: what it does, when it runs, and what holds it back. */
export function routineTooltip(routine: RoutineRow, clock: ZoneClock): string {
  const lines: string[] = [];
  if (routine.description) lines.push(routine.description);
  if (!isAgentSet(routine)) lines.push(routineScheduleText(routine, clock));
  lines.push(routineStatusLine(routine, clock));
  return lines.filter(Boolean).join('\n');
}

/** What holds a routine back, or when it runs next. */
export function routineStatusLine(routine: RoutineRow, clock: ZoneClock): string {
  if (routine.problem) {
    return isAgentSet(routine) ? routine.problem : `${routine.problem}\nWill not run until cron.yaml is fixed.`;
  }
  if (isAgentSet(routine) && routine.held) return 'Held while agent schedules are turned off in Settings.';
  if (routine.enabled === false) return 'Turned off.';
  if (routine.waiting_for) return /[.!?]$/.test(routine.waiting_for) ? routine.waiting_for : `${routine.waiting_for}.`;
  const next = parseStamp(routine.next_run);
  if (next !== null) return `Next run: ${runDayText(next, clock.now, clock.userZone)} (${countdown(next, clock.now)})`;
  return '';
}
