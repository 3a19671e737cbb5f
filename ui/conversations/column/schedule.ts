// A routine's schedule in words: five-field cron texts, single runs, the day of the next run and
// how far off it is. Time zones are named, never guessed: the user's zone is passed in.

const WEEKDAY_NAMES = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const WEEKDAY_SHORT = WEEKDAY_NAMES.map((n) => n.slice(0, 3));
const MONTH_SHORT = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const DAY_KEYS = ['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat'];
/** Monday first, as a week is read. */
const WEEK_ORDER = [1, 2, 3, 4, 5, 6, 0];

export const BY_HAND = 'Only when started by hand';
export const DEFAULT_ZONE = 'UTC';

const two = (n: number) => String(n).padStart(2, '0');

/** A whole number within bounds written in plain digits, else null. */
function numberIn(text: string, min: number, max: number): number | null {
  if (!/^\d{1,2}$/.test(text)) return null;
  const n = Number(text);
  return n >= min && n <= max ? n : null;
}

/** "a", "a and b", "a, b and c". */
export function joinWithAnd(items: readonly string[]): string {
  if (items.length <= 1) return items.join('');
  return `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}

function dayOf(text: string): number | null {
  const named = DAY_KEYS.indexOf(text.toLowerCase());
  if (named >= 0) return named;
  const n = numberIn(text, 0, 7);
  return n === null ? null : n % 7;
}

/** The days of a day-of-week field (0–7 or sun–sat, single values or ascending ranges), or null. */
function weekdaysOf(field: string): Set<number> | null {
  const days = new Set<number>();
  for (const item of field.split(',')) {
    const range = item.split('-');
    if (range.length === 1) {
      const day = dayOf(item);
      if (day === null) return null;
      days.add(day);
      continue;
    }
    if (range.length !== 2) return null;
    // Ranges are compared before Sunday-as-7 folds to 0, so "5-7" is Friday to Sunday.
    const from = DAY_KEYS.includes(range[0]!.toLowerCase()) ? DAY_KEYS.indexOf(range[0]!.toLowerCase()) : numberIn(range[0]!, 0, 7);
    const to = DAY_KEYS.includes(range[1]!.toLowerCase()) ? DAY_KEYS.indexOf(range[1]!.toLowerCase()) : numberIn(range[1]!, 0, 7);
    if (from === null || to === null || from > to) return null;
    for (let d = from; d <= to; d += 1) days.add(d % 7);
  }
  return days;
}

const sameDays = (days: Set<number>, wanted: number[]) => days.size === wanted.length && wanted.every((d) => days.has(d));

function daysInWords(days: Set<number>): string {
  if (days.size === 7) return 'Every day';
  if (sameDays(days, [1, 2, 3, 4, 5])) return 'Weekdays';
  if (sameDays(days, [0, 6])) return 'Weekends';
  if (days.size === 1) return `${WEEKDAY_NAMES[[...days][0]!]}s`;
  return joinWithAnd(WEEK_ORDER.filter((d) => days.has(d)).map((d) => WEEKDAY_SHORT[d]!));
}

function ordinal(n: number): string {
  const tens = n % 100;
  if (tens >= 11 && tens <= 13) return `${n}th`;
  return `${n}${{ 1: 'st', 2: 'nd', 3: 'rd' }[n % 10] ?? 'th'}`;
}

/** The zone note of a clock-bound text: nothing in the user's own zone, " UTC", or " (Europe/Paris)". */
export function zoneNote(zone: string, userZone: string): string {
  if (zone === userZone) return '';
  return zone === 'UTC' ? ' UTC' : ` (${zone})`;
}

interface Words {
  text: string;
  /** The text names clock times, which only mean something in a zone. */
  clockBound: boolean;
}

function cronWords(fields: string[]): Words | null {
  const [minute, hour, dom, month, dow] = fields as [string, string, string, string, string];
  if (month !== '*') return null;
  const everyDay = dom === '*' && dow === '*';
  if (hour === '*' && everyDay) {
    if (minute === '*') return { text: 'Every minute', clockBound: false };
    const step = /^\*\/(\d+)$/.exec(minute);
    if (step) {
      const n = numberIn(step[1]!, 1, 59);
      if (n === null) return null;
      return { text: n === 1 ? 'Every minute' : `Every ${n} minutes`, clockBound: false };
    }
    const m = numberIn(minute, 0, 59);
    if (m === null) return null;
    return { text: m === 0 ? 'Every hour, on the hour' : `Every hour at :${two(m)}`, clockBound: false };
  }
  const m = numberIn(minute, 0, 59);
  if (m === null) return null;
  const hourStep = /^\*\/(\d+)$/.exec(hour);
  if (hourStep) {
    const n = numberIn(hourStep[1]!, 1, 23);
    if (n === null || !everyDay) return null;
    const head = n === 1 ? 'Every hour' : `Every ${n} hours`;
    return { text: m === 0 ? head : `${head} at :${two(m)}`, clockBound: n > 1 };
  }
  const hours = hour.split(',').map((h) => numberIn(h, 0, 23));
  if (hours.length > 4 || hours.some((h) => h === null)) return null;
  const times = `at ${joinWithAnd(hours.map((h) => `${two(h!)}:${two(m)}`))}`;
  if (everyDay) return { text: `Every day ${times}`, clockBound: true };
  if (dom === '*') {
    const days = weekdaysOf(dow);
    return days ? { text: `${daysInWords(days)} ${times}`, clockBound: true } : null;
  }
  if (dow === '*') {
    const day = numberIn(dom, 1, 31);
    return day === null ? null : { text: `Monthly on the ${ordinal(day)} ${times}`, clockBound: true };
  }
  return null;
}

/**
 * A five-field cron text in words, with the routine's zone (default UTC) named when it matters and
 * differs from the user's. A text the rules cannot read is shown as written, with its zone.
 */
export function scheduleText(cron: string | null | undefined, zone: string | null | undefined, userZone: string): string {
  const routineZone = zone || DEFAULT_ZONE;
  const text = (cron ?? '').trim();
  if (!text) return BY_HAND;
  const fields = text.split(/\s+/);
  const words = fields.length === 5 ? cronWords(fields) : null;
  if (!words) return `${text} (${routineZone})`;
  return words.clockBound ? words.text + zoneNote(routineZone, userZone) : words.text;
}

export interface ZonedParts {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  weekday: number;
}

/** The calendar fields of an instant in a zone; throws RangeError for a zone the platform does not know. */
export function zonedParts(ms: number, zone: string): ZonedParts {
  const format = new Intl.DateTimeFormat('en-US', {
    timeZone: zone,
    year: 'numeric',
    month: 'numeric',
    day: 'numeric',
    hour: 'numeric',
    minute: 'numeric',
    hourCycle: 'h23',
  });
  const parts: Record<string, number> = {};
  for (const part of format.formatToParts(new Date(ms))) {
    if (part.type !== 'literal') parts[part.type] = Number(part.value);
  }
  const { year, month, day } = parts as { year: number; month: number; day: number };
  return { year, month, day, hour: parts.hour! % 24, minute: parts.minute!, weekday: new Date(Date.UTC(year, month - 1, day)).getUTCDay() };
}

function knownZone(zone: string): boolean {
  try {
    zonedParts(0, zone);
    return true;
  } catch {
    return false;
  }
}

const dayMonth = (p: ZonedParts) => `${WEEKDAY_SHORT[p.weekday]} ${p.day} ${MONTH_SHORT[p.month - 1]}`;
const clock = (p: ZonedParts) => `${two(p.hour)}:${two(p.minute)}`;

/** A single run: "once, Mon 3 Mar 09:00" in the routine's zone (UTC when that zone is unknown), or "once". */
export function onceText(at: string | null | undefined, zone: string | null | undefined, userZone: string): string {
  const ms = at ? Date.parse(at) : NaN;
  if (!Number.isFinite(ms)) return 'once';
  const routineZone = zone && knownZone(zone) ? zone : DEFAULT_ZONE;
  const parts = zonedParts(ms, routineZone);
  return `once, ${dayMonth(parts)} ${clock(parts)}${zoneNote(routineZone, userZone)}`;
}

/** The day of a run as the user reads it: "Today 09:00", "Tomorrow 18:30", else "Mon 3 Mar, 09:00". */
export function runDayText(ms: number, now: number, userZone: string): string {
  const at = zonedParts(ms, userZone);
  const today = zonedParts(now, userZone);
  const dayNumber = (p: ZonedParts) => Date.UTC(p.year, p.month - 1, p.day) / 86_400_000;
  const offset = dayNumber(at) - dayNumber(today);
  const named = { [-1]: 'Yesterday', 0: 'Today', 1: 'Tomorrow' }[offset];
  return named ? `${named} ${clock(at)}` : `${dayMonth(at)}, ${clock(at)}`;
}

/** How far off a run is: "in under a minute", "in 5 minutes", "in 2h 05m", "in 3 days". */
export function countdown(ms: number, now: number): string {
  const minutes = Math.floor((ms - now) / 60_000);
  if (minutes < 1) return 'in under a minute';
  if (minutes < 60) return `in ${minutes} minute${minutes === 1 ? '' : 's'}`;
  if (minutes < 1440) {
    const rest = minutes % 60;
    return `in ${Math.floor(minutes / 60)}h${rest ? ` ${two(rest)}m` : ''}`;
  }
  const days = Math.floor(minutes / 1440);
  return `in ${days} day${days === 1 ? '' : 's'}`;
}
