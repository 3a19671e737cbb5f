import { describe, expect, it } from 'vitest';
import type { AgentConfigDoc, LearningReview } from '../../../../foundation/api/types';
import {
  entryText,
  heartbeatChange,
  heartbeatProblem,
  learningChange,
  learningProblem,
  learningTodayText,
  readHeartbeat,
  readLearning,
  readReflection,
  readSchedules,
  reflectionChange,
  reflectionProblem,
  schedulesChange,
  windowHint,
} from './routinesRules';

describe('heartbeat', () => {
  it('reads the document with its defaults, numbers and flags written as text included', () => {
    expect(readHeartbeat({})).toEqual({
      enabled: false,
      interval: '30',
      start: '08:00',
      end: '22:00',
      timezone: 'America/Mexico_City',
      instructions: 'Review and update your daily logs.',
      cap: '',
    });
    const doc = { heartbeat: { enabled: 'on', interval_minutes: ' 45 ', active_hours: ' 9:30-17:00 ', max_budget_usd: 0.25 } };
    expect(readHeartbeat(doc)).toMatchObject({ enabled: true, interval: '45', start: '09:30', end: '17:00', cap: '0.25' });
    expect(readHeartbeat({ heartbeat: { active_hours: '9-17', interval_minutes: 'often' } })).toMatchObject({ start: '08:00', end: '22:00', interval: '30' });
  });

  it.each([
    ['22:00', '06:00', 'This window runs overnight, from 22:00 until 06:00 the next day, in the time zone below.'],
    ['08:00', '22:00', 'Check-ins only happen inside this window, in the time zone below.'],
  ])('a window from %s to %s says so', (start, end, hint) => {
    expect(windowHint(start, end)).toBe(hint);
  });

  const fields = { ...readHeartbeat({}), enabled: true };
  it.each([
    [{ interval: ' 45 ' }, null],
    [{ interval: '0' }, 'Enter a whole number of minutes above 0.'],
    [{ interval: '4,5' }, 'Enter a whole number of minutes above 0.'],
    [{ interval: '4.5' }, 'Enter a whole number of minutes above 0.'],
    [{ start: '22:00', end: '06:00' }, null],
    [{ start: '09:00', end: '09:00' }, 'The start and end times must be different.'],
    [{ end: '' }, 'The start and end times must be different.'],
    [{ cap: ' 2.5 ' }, null],
    [{ cap: '0' }, 'Enter an amount above $0, or leave it empty for no cap.'],
    [{ cap: '1,000' }, 'Enter an amount above $0, or leave it empty for no cap.'],
  ])('%j is refused with %s', (patch, problem) => {
    expect(heartbeatProblem({ ...fields, ...patch }, true)).toBe(problem);
  });

  it('writes the switch and interval always and the rest only when present or changed', () => {
    const untouched = heartbeatChange(readHeartbeat({}), true)({ name: 'Ada' });
    expect(untouched).toEqual({ name: 'Ada', heartbeat: { enabled: false, interval_minutes: 30 } });
    const doc: AgentConfigDoc = { heartbeat: { timezone: 'America/Mexico_City', max_budget_usd: 2 } };
    const next = heartbeatChange({ ...readHeartbeat(doc), enabled: true, interval: '45', start: '22:00', end: '06:00', cap: '' }, true)(doc);
    expect(next).toEqual({ heartbeat: { enabled: true, interval_minutes: 45, active_hours: '22:00-06:00', timezone: 'America/Mexico_City' } });
    expect(heartbeatChange({ ...readHeartbeat(doc), cap: '' }, false)(doc).heartbeat).toMatchObject({ max_budget_usd: 2 });
  });
});

describe('nightly reflection', () => {
  it('shows a simple daily schedule as a time and keeps any other schedule as it is', () => {
    expect(readReflection({})).toMatchObject({ enabled: true, custom: null, time: '02:30', telegram: true, selfEdit: true, dryRun: false });
    expect(readReflection({ dream: { schedule: '5 7 * * *', delivery: 'none', self_edit: 'false' } })).toMatchObject({ time: '07:05', telegram: false, selfEdit: false });
    const custom = { dream: { schedule: '0 3 * * 1', enabled: true } };
    const fields = readReflection(custom);
    expect(fields.custom).toBe('0 3 * * 1');
    expect(reflectionChange(fields)(custom).dream).toMatchObject({ schedule: '0 3 * * 1' });
    expect(readReflection({ dream: { schedule: '75 3 * * *' } }).custom).toBe('75 3 * * *');
  });

  it('writes the time as a schedule without leading zeros, and the default schedule only when it was there', () => {
    expect(reflectionChange({ ...readReflection({}), time: '04:05' })({}).dream).toEqual({
      enabled: true,
      schedule: '5 4 * * *',
      delivery: 'telegram',
      self_edit: true,
      dry_run: false,
    });
    expect(reflectionChange(readReflection({}))({}).dream).not.toHaveProperty('schedule');
    expect(reflectionProblem({ ...readReflection({}), time: '' })).toBe('Enter a time of day.');
  });
});

describe('schedules the agent sets', () => {
  it.each([
    [{}, { enabled: true, otherChats: true }],
    [{ schedules: { enabled: 'no', other_chats: 'off' } }, { enabled: false, otherChats: false }],
    [{ schedules: { other_chats: false } }, { enabled: true, otherChats: false }],
    [{ schedules: { other_chats: 'anything' } }, { enabled: true, otherChats: true }],
  ])('%j reads %j', (doc, fields) => {
    expect(readSchedules(doc)).toEqual(fields);
  });

  it('writes other chats only when present or turned off', () => {
    expect(schedulesChange({ enabled: true, otherChats: true })({})).toEqual({ schedules: { enabled: true } });
    expect(schedulesChange({ enabled: true, otherChats: false })({})).toEqual({ schedules: { enabled: true, other_chats: 'off' } });
    expect(schedulesChange({ enabled: false, otherChats: true })({ schedules: { other_chats: 'off' } })).toEqual({
      schedules: { enabled: false, other_chats: 'one_shot' },
    });
  });
});

describe('learning review', () => {
  const record: LearningReview = {
    enabled: true,
    mode: 'auto',
    daily_budget_usd: 0.5,
    today: { reviews_cap: 6, reviews: 2, triage: 5, input_tokens: 1200, output_tokens: 300, metered: false, cost_usd: 0, capped: false },
  };

  it.each<[LearningReview['today'], string]>([
    [{ capped: true, reviews: 6 }, 'Today’s limit is reached. Tonight’s dream still looks at every conversation.'],
    [{ reviews: 0 }, 'Today: no reviews yet.'],
    [record.today, 'Today: 2 of 6 reviews, 5 quick checks · 2k tokens'],
    [{ reviews: 1, reviews_cap: 4, triage: 1, input_tokens: 900, output_tokens: 99 }, 'Today: 1 of 4 reviews, 1 quick checks · 999 tokens'],
    [{ reviews: 1, reviews_cap: 4, triage: 2, input_tokens: 1000, output_tokens: 0, metered: true, cost_usd: 0.012 }, 'Today: 1 of 4 reviews, 2 quick checks · 1k tokens · $0.01'],
  ])('today %j reads %s', (today, text) => {
    expect(learningTodayText({ today })).toBe(text);
  });

  const at = new Date(2025, 0, 2, 7, 5).toISOString();
  it.each([
    [{ ts: at, title: 'Main chat', outcome: 'applied', applied: 1 }, '07:05 · Main chat · Saved 1 note'],
    [{ ts: at, session_slug: 'main', outcome: 'applied', applied: 0, proposals: 0 }, '07:05 · main · Saved 0 notes'],
    [{ ts: at, title: 'T', outcome: 'applied', applied: [], proposals: ['x', 'y'] }, '07:05 · T · Proposed 2 changes'],
    [{ ts: at, title: 'T', outcome: 'nothing' }, '07:05 · T · Nothing worth saving'],
    [{ ts: at, title: 'T', outcome: 'failed', reason: 'timeout' }, '07:05 · T · Failed: timeout'],
    [{ ts: at, title: 'T', outcome: 'review' }, '07:05 · T · Sent to review'],
    [{ ts: at, title: 'T', outcome: 'capped' }, '07:05 · T · Skipped: daily limit reached'],
    [{ ts: 'yesterday', title: 'T', outcome: 'quiet', reason: 'no signal' }, ' · T · Skipped: no signal'],
  ])('entry %j reads %s', (entry, text) => {
    expect(entryText(entry)).toBe(text);
  });

  it('refuses a review count above 12 and writes only what differs from the record', () => {
    const fields = readLearning(record);
    expect(learningProblem({ ...fields, reviews: '13' }, false)).toBe('Enter a whole number from 0 to 12.');
    expect(learningProblem({ ...fields, reviews: '0' }, false)).toBeNull();
    expect(learningProblem({ ...fields, budget: '' }, true)).toBe('Enter an amount of $0 or more.');
    expect(learningChange(record, fields, false)({})).toEqual({});
    expect(learningChange(record, { ...fields, reviews: '0', enabled: false }, false)({})).toEqual({ learning: { enabled: false, max_reviews_per_day: 0 } });
    expect(learningChange(record, { ...fields, budget: '1.5' }, true)({})).toEqual({ learning: { daily_budget_usd: 1.5 } });
  });
});
