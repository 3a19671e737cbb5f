import { describe, expect, it } from 'vitest';
import type { RoomRecord } from '../../foundation/api/types';
import { initialsOf, nextRoomPollDelay, personName, roomTabTitle, roomTabTooltip, tabCloseControl, turnElapsed } from './roomRules';

const room = (extra: Partial<RoomRecord>): RoomRecord => ({ id: 'ask-1', ...extra });

describe('room tab title', () => {
  it.each([
    ['a short goal', 'Find a free slot', 'Find a free slot'],
    ['34 characters stay whole', 'a'.repeat(34), 'a'.repeat(34)],
    ['40 characters keep 33 and an ellipsis', 'b'.repeat(40), `${'b'.repeat(33)}…`],
    ['only the first line, trimmed', '  Check the calendar  \nthen report back', 'Check the calendar'],
    ['an empty first line gives the id', '\nsecond line only', 'ask-1'],
    ['no goal gives the id', undefined, 'ask-1'],
  ])('%s', (_name, goal, title) => {
    expect(roomTabTitle(room({ goal }))).toBe(title);
  });

  it('the tooltip is the whole goal, or the id', () => {
    expect(roomTabTooltip(room({ goal: 'Line one\nLine two' }))).toBe('Line one\nLine two');
    expect(roomTabTooltip(room({ goal: '  ' }))).toBe('ask-1');
  });
});

describe('people and initials', () => {
  it.each([
    ['user:You', 'You'],
    ['human:Sam:Smith', 'Sam:Smith'],
    ['system:', 'system:'],
    ['plain', 'plain'],
  ])('%s is shown as %s', (address, name) => {
    expect(personName(address)).toBe(name);
  });

  it.each([
    ['You', 'Y'],
    ['sam smith', 'SS'],
    ['ada-lovelace-byron', 'AL'],
    ['', '?'],
  ])('initials of %j are %s', (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });
});

describe('time a turn has been in flight', () => {
  const now = Date.parse('2025-03-01T12:00:00Z');
  const ago = (minutes: number) => new Date(now - minutes * 60_000).toISOString();
  it.each([
    ['30 seconds', ago(0.5), ''],
    ['45 minutes', ago(45), '45m'],
    ['75 minutes', ago(75), '1h 15m'],
    ['exactly a week', ago(10_080), '168h 0m'],
    ['more than a week', ago(10_081), ''],
    ['an unreadable start', 'soon', ''],
    ['no start', null, ''],
  ])('%s', (_name, startedAt, text) => {
    expect(turnElapsed(startedAt, now)).toBe(text);
  });
});

describe('room list poll', () => {
  const open = room({ status: 'open' });
  const closed = room({ status: 'closed' });
  it('one open agent room keeps it at 3 seconds; once closed it slows to 6, 12, 24 and 30', () => {
    let delay = 0;
    const seen: number[] = [];
    for (const list of [[open], [open], [closed], [closed], [closed], [closed], [closed]]) {
      delay = nextRoomPollDelay(delay, list);
      seen.push(delay);
    }
    expect(seen).toEqual([3000, 3000, 6000, 12000, 24000, 30000, 30000]);
  });

  it.each([
    ['a busy group room', [room({ kind: 'group', status: 'open', busy: true })], 3000],
    ['an idle open group room', [room({ kind: 'group', status: 'open', busy: false })], 24000],
    ['a failed read', null, 24000],
  ])('%s after 12 seconds', (_name, list, next) => {
    expect(nextRoomPollDelay(12000, list)).toBe(next);
  });
});

describe('tab close control', () => {
  it('dismisses an ended room and ends an open one', () => {
    expect(tabCloseControl(room({ status: 'closed' }))).toEqual({ label: 'Dismiss room ask-1', tooltip: 'Dismiss — this room has already ended' });
    expect(tabCloseControl(room({ status: 'open' }))).toEqual({ label: 'End room ask-1', tooltip: 'End this room (closing the tab stops it)' });
  });
});
