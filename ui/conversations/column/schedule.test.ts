import { describe, expect, it } from 'vitest';
import { countdown, onceText, runDayText, scheduleText } from './schedule';

describe('schedule in words', () => {
  it.each([
    // Started by hand
    ['', 'UTC', 'UTC', 'Only when started by hand'],
    ['   ', 'UTC', 'UTC', 'Only when started by hand'],
    [null, 'UTC', 'UTC', 'Only when started by hand'],
    // Every minute or hour: never bound to a clock, so never a zone
    ['* * * * *', 'Europe/Paris', 'UTC', 'Every minute'],
    ['*/1 * * * *', 'UTC', 'UTC', 'Every minute'],
    ['*/15 * * * *', 'Europe/Paris', 'UTC', 'Every 15 minutes'],
    ['0 * * * *', 'UTC', 'Asia/Tokyo', 'Every hour, on the hour'],
    ['5 * * * *', 'UTC', 'UTC', 'Every hour at :05'],
    ['*/0 * * * *', 'UTC', 'UTC', '*/0 * * * * (UTC)'],
    ['*/60 * * * *', 'UTC', 'UTC', '*/60 * * * * (UTC)'],
    ['1-5 * * * *', 'UTC', 'UTC', '1-5 * * * * (UTC)'],
    // Every n hours: bound to a clock once n is above 1
    ['0 */1 * * *', 'Europe/Paris', 'UTC', 'Every hour'],
    ['30 */2 * * *', 'UTC', 'UTC', 'Every 2 hours at :30'],
    ['0 */6 * * *', 'Europe/Paris', 'UTC', 'Every 6 hours (Europe/Paris)'],
    ['0 */24 * * *', 'UTC', 'UTC', '0 */24 * * * (UTC)'],
    ['0 */2 1 * *', 'UTC', 'UTC', '0 */2 1 * * (UTC)'],
    // Every day at set times
    ['30 8,20 * * *', 'UTC', 'UTC', 'Every day at 08:30 and 20:30'],
    ['0 7,12,18 * * *', 'UTC', 'UTC', 'Every day at 07:00, 12:00 and 18:00'],
    ['0 1,2,3,4,5 * * *', 'UTC', 'UTC', '0 1,2,3,4,5 * * * (UTC)'],
    ['0 24 * * *', 'UTC', 'UTC', '0 24 * * * (UTC)'],
    ['60 9 * * *', 'UTC', 'UTC', '60 9 * * * (UTC)'],
    // Days of the week
    ['0 9 * * 1-5', 'UTC', 'UTC', 'Weekdays at 09:00'],
    ['0 9 * * mon-fri', 'UTC', 'UTC', 'Weekdays at 09:00'],
    ['0 10 * * 0,6', 'UTC', 'UTC', 'Weekends at 10:00'],
    ['0 10 * * sat,7', 'UTC', 'UTC', 'Weekends at 10:00'],
    ['0 10 * * 6-7', 'UTC', 'UTC', 'Weekends at 10:00'],
    ['0 10 * * 0-6', 'UTC', 'UTC', 'Every day at 10:00'],
    ['0 10 * * 1-7', 'UTC', 'UTC', 'Every day at 10:00'],
    ['15 18 * * 2', 'UTC', 'UTC', 'Tuesdays at 18:15'],
    ['15 18 * * SUN', 'UTC', 'UTC', 'Sundays at 18:15'],
    ['0 9 * * 7', 'UTC', 'UTC', 'Sundays at 09:00'],
    ['0 9 * * 0,1,3,5', 'UTC', 'UTC', 'Mon, Wed, Fri and Sun at 09:00'],
    ['0 9 * * 5-7,1', 'UTC', 'UTC', 'Mon, Fri, Sat and Sun at 09:00'],
    ['0 9 * * 5-1', 'UTC', 'UTC', '0 9 * * 5-1 (UTC)'],
    ['0 9 * * 8', 'UTC', 'UTC', '0 9 * * 8 (UTC)'],
    ['0 9 * * funday', 'UTC', 'UTC', '0 9 * * funday (UTC)'],
    ['0 9 * * */2', 'UTC', 'UTC', '0 9 * * */2 (UTC)'],
    // Days of the month
    ['0 9 1 * *', 'UTC', 'UTC', 'Monthly on the 1st at 09:00'],
    ['0 9 2 * *', 'UTC', 'UTC', 'Monthly on the 2nd at 09:00'],
    ['0 9 3 * *', 'UTC', 'UTC', 'Monthly on the 3rd at 09:00'],
    ['0 9 11 * *', 'UTC', 'UTC', 'Monthly on the 11th at 09:00'],
    ['0 9 12 * *', 'UTC', 'UTC', 'Monthly on the 12th at 09:00'],
    ['0 9 13 * *', 'UTC', 'UTC', 'Monthly on the 13th at 09:00'],
    ['0 9 21 * *', 'UTC', 'UTC', 'Monthly on the 21st at 09:00'],
    ['0 9 22 * *', 'UTC', 'UTC', 'Monthly on the 22nd at 09:00'],
    ['0 9 31 * *', 'UTC', 'UTC', 'Monthly on the 31st at 09:00'],
    ['0 9 32 * *', 'UTC', 'UTC', '0 9 32 * * (UTC)'],
    ['0 9 1 * 1', 'UTC', 'UTC', '0 9 1 * 1 (UTC)'],
    // Months other than every month, and texts that are not five fields
    ['0 9 1 6 *', 'Europe/Paris', 'UTC', '0 9 1 6 * (Europe/Paris)'],
    ['0 9 * * * *', 'UTC', 'UTC', '0 9 * * * * (UTC)'],
    ['@daily', null, 'Europe/Paris', '@daily (UTC)'],
    // The zone: named when it differs from the user's; UTC by its own name
    ['0 9 * * 1-5', 'Europe/Paris', 'UTC', 'Weekdays at 09:00 (Europe/Paris)'],
    ['0 9 * * 1-5', 'Europe/Paris', 'Europe/Paris', 'Weekdays at 09:00'],
    ['0 9 * * 1-5', 'UTC', 'America/New_York', 'Weekdays at 09:00 UTC'],
    ['0 9 * * 1-5', null, 'America/New_York', 'Weekdays at 09:00 UTC'],
    ['0 9 * * 1-5', '', 'UTC', 'Weekdays at 09:00'],
  ])('%j in %s seen from %s reads %j', (cron, zone, userZone, words) => {
    expect(scheduleText(cron, zone, userZone)).toBe(words);
  });
});

describe('a single run', () => {
  it.each([
    ['2025-03-03T08:00:00Z', 'Europe/Paris', 'UTC', 'once, Mon 3 Mar 09:00 (Europe/Paris)'],
    ['2025-03-03T08:00:00Z', 'UTC', 'UTC', 'once, Mon 3 Mar 08:00'],
    ['2025-03-03T08:00:00Z', 'UTC', 'Europe/Paris', 'once, Mon 3 Mar 08:00 UTC'],
    // Late on Sunday in UTC is already Monday in Tokyo: the day follows the routine's zone.
    ['2025-03-02T23:30:00Z', 'Asia/Tokyo', 'Asia/Tokyo', 'once, Mon 3 Mar 08:30'],
    ['2025-03-02T23:30:00Z', 'Mars/Olympus', 'UTC', 'once, Sun 2 Mar 23:30'],
    ['2025-09-14T12:05:00Z', 'UTC', 'UTC', 'once, Sun 14 Sep 12:05'],
    ['not a time', 'UTC', 'UTC', 'once'],
    [null, 'UTC', 'UTC', 'once'],
  ])('%s in %s seen from %s', (at, zone, userZone, words) => {
    expect(onceText(at, zone, userZone)).toBe(words);
  });
});

describe('next run', () => {
  const now = Date.parse('2025-03-05T10:00:00Z'); // a Wednesday
  it.each([
    ['2025-03-05T18:30:00Z', 'UTC', 'Today 18:30'],
    ['2025-03-06T07:00:00Z', 'UTC', 'Tomorrow 07:00'],
    ['2025-03-04T21:00:00Z', 'UTC', 'Yesterday 21:00'],
    ['2025-03-08T09:15:00Z', 'UTC', 'Sat 8 Mar, 09:15'],
    // 23:30 UTC on Wednesday is already Thursday in Berlin.
    ['2025-03-05T23:30:00Z', 'Europe/Berlin', 'Tomorrow 00:30'],
    ['2025-03-05T23:30:00Z', 'America/Los_Angeles', 'Today 15:30'],
  ])('%s seen from %s is %j', (at, zone, text) => {
    expect(runDayText(Date.parse(at), now, zone)).toBe(text);
  });

  it.each([
    [20_000, 'in under a minute'],
    [60_000, 'in 1 minute'],
    [59 * 60_000, 'in 59 minutes'],
    [60 * 60_000, 'in 1h'],
    [125 * 60_000, 'in 2h 05m'],
    [24 * 60 * 60_000, 'in 1 day'],
    [3 * 24 * 60 * 60_000 + 5 * 60_000, 'in 3 days'],
  ])('%i ms ahead reads %j', (ahead, text) => {
    expect(countdown(now + ahead, now)).toBe(text);
  });
});
