import { describe, expect, it } from 'vitest';
import type { ChatRow, RoutineRow, SessionRow } from '../../foundation/api/types';
import {
  CHAT_ROWS_SHOWN,
  archivedToggleLabel,
  chatKeyWaiting,
  chatRowRunning,
  chatRowSubtitle,
  chatRowTitle,
  liveChatRowKey,
  pinMainSession,
  selectedChatRowId,
  splitArchivedChatRows,
  visibleChatRows,
} from './chatRows';
import { mergeRoutines, recentRunsLabel, routineHint, routineStateWord, routineStatusLine, routineTooltip } from './routines';
import {
  groupSessions,
  isFinishedRoomRow,
  relativeAge,
  roomIdFromSessionSlug,
  rowTitle,
  sessionChannel,
  sessionColumnVisible,
  splitWatching,
  watchKindLabel,
} from './sessionRows';

const DESK = 'desk-0123456789ab';
const session = (slug: string, extra: Partial<SessionRow> = {}): SessionRow => ({ slug, ...extra });
const at = (minutesAgo: number) => new Date(Date.parse('2025-03-05T12:00:00Z') - minutesAgo * 60_000).toISOString();
const NOW = Date.parse('2025-03-05T12:00:00Z');

describe('sessions by channel', () => {
  it.each([
    [session('main', { chat_type: 'telegram_dm' }), 'desktop', 'Desktop'],
    [session('tg-1', { chat_type: 'telegram_dm' }), 'telegram', 'Telegram DM'],
    [session('tg-2', { chat_type: 'telegram_group' }), 'telegram', 'Telegram group'],
    [session('wa-1', { chat_type: 'whatsapp_dm' }), 'whatsapp', 'WhatsApp'],
    [session('wa-2', { chat_type: 'whatsapp_group' }), 'whatsapp', 'WhatsApp group'],
    [session('room-ask-1', { chat_type: 'agent_room' }), 'rooms', 'Room'],
    [session('cron-a', { chat_type: 'cron' }), 'scheduled', 'Scheduled'],
    [session('old', { chat_type: 'fax', session_type: 'cron' }), 'scheduled', 'Scheduled'],
    [session('other', { chat_type: null }), 'desktop', 'Desktop'],
  ])('%o is %s (%s)', (row, channel, label) => {
    expect(sessionChannel(row)).toBe(channel);
    expect(watchKindLabel(row)).toBe(label);
  });

  it('groups in the column’s order, running first then newest, leaving the desktop chats out', () => {
    const rows = [
      session('main'),
      session(DESK, { chat_type: 'desktop' }),
      session('cron-brief', { chat_type: 'cron', last_message_at: at(5) }),
      session('wa-old', { chat_type: 'whatsapp_dm', last_message_at: at(300) }),
      session('tg-unknown-time', { chat_type: 'telegram_dm', last_message_at: 'yesterday-ish' }),
      session('tg-new', { chat_type: 'telegram_group', last_message_at: at(2) }),
      session('tg-busy', { chat_type: 'telegram_dm', last_message_at: at(90), running: { turn_id: 't' } }),
      session('wa-new', { chat_type: 'whatsapp_group', last_message_at: at(1) }),
    ];
    const groups = groupSessions(rows);
    expect(groups.map((g) => [g.key, g.label, g.foldedByDefault, g.rows.map((r) => r.slug)])).toEqual([
      ['telegram', 'Telegram', false, ['tg-busy', 'tg-new', 'tg-unknown-time']],
      ['whatsapp', 'WhatsApp', false, ['wa-new', 'wa-old']],
      ['scheduled', 'Routines', true, ['cron-brief']],
    ]);
    const { watching, groups: rest } = splitWatching(groups);
    expect(watching.map((r) => r.slug)).toEqual(['tg-busy', 'wa-new', 'tg-new', 'wa-old', 'tg-unknown-time']);
    expect(rest.map((g) => g.key)).toEqual(['scheduled']);
  });

  it.each([
    [{ display_name: 'Family', contact_name: 'Mum' }, { title: 'Mum', subtitle: 'Family' }],
    [{ display_name: 'Mum', contact_name: 'Mum' }, { title: 'Mum', subtitle: null }],
    [{ display_name: 'Family', contact_name: null }, { title: 'Family', subtitle: null }],
    [{ display_name: '', contact_name: null }, { title: 'tg-7', subtitle: null }],
  ])('titles %o as %o', (names, title) => {
    expect(rowTitle({ slug: 'tg-7', ...names })).toEqual(title);
  });

  it.each([
    [at(0.5), 'now'],
    [at(5), '5m'],
    [at(59), '59m'],
    [at(60), '1h'],
    [at(23 * 60 + 59), '23h'],
    [at(24 * 60), '1d'],
    ['garbage', ''],
    [null, ''],
  ])('age of %s is %j', (stamp, age) => {
    expect(relativeAge(stamp, NOW)).toBe(age);
  });
});

describe('finished rooms', () => {
  const view = { rooms: { a: { id: 'a', kind: 'agent', status: 'closed' }, b: { id: 'b', kind: 'agent', status: 'open' } }, roomTabs: [], roomDismissed: {}, activeRoomId: null };
  it.each([
    ['a closed room without a tab', 'room-a', view, false, true],
    ['a room the store does not know', 'room-zz', view, false, true],
    ['an open room without a tab', 'room-b', view, false, false],
    ['an open room that was dismissed', 'room-b', { ...view, roomDismissed: { b: true as const } }, false, true],
    ['a closed room that has a tab again', 'room-a', { ...view, roomTabs: ['a'] }, false, false],
    ['the room on screen', 'room-a', { ...view, activeRoomId: 'a' }, false, false],
    ['a running room', 'room-a', view, true, false],
    ['a row that is no room', 'cron-a', view, false, false],
  ])('%s', (_name, slug, roomView, isRunning, finished) => {
    const row = session(slug, { chat_type: 'agent_room', running: isRunning ? { turn_id: 't' } : null });
    expect(isFinishedRoomRow(row, roomView)).toBe(finished);
  });

  it('reads the room id after "room-"', () => {
    expect(roomIdFromSessionSlug('room-ask-12')).toBe('ask-12');
    expect(roomIdFromSessionSlug('room-')).toBeNull();
    expect(roomIdFromSessionSlug('cron-x')).toBeNull();
  });
});

describe('where the column shows', () => {
  it.each([
    [{ wide: true, collapsed: false, groupRoomOpen: false, overlayOpen: false }, 'side'],
    [{ wide: true, collapsed: false, groupRoomOpen: false, overlayOpen: false }, 'side'],
    [{ wide: true, collapsed: true, groupRoomOpen: false, overlayOpen: true }, 'hidden'],
    [{ wide: true, collapsed: false, groupRoomOpen: true, overlayOpen: false }, 'hidden'],
    [{ wide: false, collapsed: false, groupRoomOpen: false, overlayOpen: false }, 'hidden'],
    [{ wide: false, collapsed: true, groupRoomOpen: false, overlayOpen: true }, 'overlay'],
    [{ wide: false, collapsed: false, groupRoomOpen: true, overlayOpen: true }, 'hidden'],
  ])('%o → %s', (input, where) => {
    expect(sessionColumnVisible(input)).toBe(where);
  });
});

describe('desktop chat rows', () => {
  const main: ChatRow = { id: 'main', live: true, home: true, renamed: false, title: 'Main chat', session_slug: 'main' };
  const desk = (n: number, extra: Partial<ChatRow> = {}): ChatRow => ({
    id: `chat-${n}`,
    live: true,
    title: `Chat ${n}`,
    session_slug: `desk-${String(n).padStart(12, '0')}`,
    ...extra,
  });

  it.each([
    [main, 'Main session'],
    [{ ...main, renamed: true, title: '  Daily plans ' }, 'Daily plans'],
    [desk(1, { title: '  Trip  ' }), 'Trip'],
    [desk(2, { title: '   ' }), 'Untitled chat'],
    [desk(3, { title: null }), 'Untitled chat'],
  ])('%o is titled %j', (row, title) => {
    expect(chatRowTitle(row)).toBe(title);
  });

  it('subtitles say read-only and where else the main chat is', () => {
    expect(chatRowSubtitle(desk(1, { live: false }), undefined)).toBe('Read-only');
    expect(chatRowSubtitle(main, { mainHumanOnTelegram: true })).toBe('Also your Telegram DM');
    expect(chatRowSubtitle(main, { mainHumanOnTelegram: false })).toBeNull();
    expect(chatRowSubtitle(desk(1), { mainHumanOnTelegram: true })).toBeNull();
  });

  it('the main chat is pinned, ten rows show of twelve, archived ones fold away', () => {
    const rows = [desk(1), ...Array.from({ length: 11 }, (_, i) => desk(i + 2)), main, desk(20, { archived: true })];
    const pinned = pinMainSession(rows);
    expect(pinned[0]).toBe(main);
    const { listed, archived } = splitArchivedChatRows(pinned);
    expect(listed).toHaveLength(12);
    expect(archived.map((r) => r.id)).toEqual(['chat-20']);
    expect(visibleChatRows(listed, false)).toHaveLength(CHAT_ROWS_SHOWN);
    expect(visibleChatRows(listed, true)).toHaveLength(12);
    expect(archivedToggleLabel(1, false)).toBe('Show 1 archived chat');
    expect(archivedToggleLabel(3, false)).toBe('Show 3 archived chats');
    expect(archivedToggleLabel(3, true)).toBe('Hide archived chats');
  });

  it('keys, selection and marks', () => {
    const read = desk(4, { live: false });
    expect(liveChatRowKey('ada', main)).toBe('ada');
    expect(liveChatRowKey('ada', desk(1))).toBe('ada::desk-000000000001');
    expect(liveChatRowKey('ada', read)).toBeNull();
    expect(liveChatRowKey('ada', desk(5, { session_slug: 'telegram-7' }))).toBeNull();

    const rows = [main, desk(1), read];
    expect(selectedChatRowId(rows, 'ada', 'ada::desk-000000000001', null)).toBe('chat-1');
    expect(selectedChatRowId(rows, 'ada', 'ada', { agentId: 'ada', instanceId: 'chat-4', conversationId: 'c', title: 't' })).toBe('chat-4');
    expect(selectedChatRowId(rows, 'ada', 'ada::desk-999999999999', null)).toBeNull();

    expect(chatRowRunning(desk(1, { running: { turn_id: 't' } }), null, {})).toBe(true);
    expect(chatRowRunning(desk(1), 'ada::desk-000000000001', { 'ada::desk-000000000001': true })).toBe(true);
    expect(chatRowRunning(read, 'x', { x: true })).toBe(false);
    const pending = { agentPendingPermissions: { ada: { p: {} as never } }, agentPendingLimitFallbacks: { 'ada::d': {} } };
    expect(chatKeyWaiting('ada', pending)).toBe(true);
    expect(chatKeyWaiting('ada::d', pending)).toBe(false);
    expect(chatKeyWaiting(null, pending)).toBe(false);
  });
});

describe('routines', () => {
  const clock = { now: NOW, userZone: 'UTC' };
  const routine = (name: string, extra: Partial<RoutineRow> = {}): RoutineRow => ({ name, enabled: true, recent: [], ...extra });

  it('merges routines with their sessions, adds the sessions left over, running first then newest', () => {
    const entries = mergeRoutines(
      [routine('brief', { last_run_at: at(60) }), routine('tidy', { source: 'agent', last_run_at: at(600) }), routine('news')],
      [
        session('cron-tidy', { display_name: 'tidy', last_message_at: at(5) }),
        session('cron-legacy', { display_name: 'legacy', last_message_at: at(30) }),
        session('cron-news', { display_name: 'news', running: { turn_id: 't' } }),
      ],
    );
    expect(entries.map((e) => [e.key, e.session?.slug ?? null])).toEqual([
      ['news', 'cron-news'],
      ['schedule:tidy', 'cron-tidy'],
      ['session:cron-legacy', 'cron-legacy'],
      ['brief', null],
    ]);
  });

  it.each([
    [['reported'], 'Last run: reported back'],
    [['reported', 'quiet', 'failed', 'stopped'], 'Last 4 runs: reported back, nothing to report, failed, stopped'],
  ])('pips %o read %j', (recent, label) => {
    expect(recentRunsLabel(recent)).toBe(label);
  });

  it.each([
    ['a single agent-set run keeps its status', routine('r', { source: 'agent', kind: 'once', status: 'missed', problem: 'x' }), 'missed', false],
    ['a broken routine', routine('r', { problem: 'bad cron', enabled: false }), 'broken', true],
    ['an agent-set routine on hold', routine('r', { source: 'agent', held: true }), 'held', false],
    ['a user routine marked held is not held', routine('r', { held: true, last_run_at: at(3) }), '3m', false],
    ['a routine turned off', routine('r', { enabled: false }), 'off', false],
    ['its last run, in red after a failure', routine('r', { last_run_at: at(120), recent: ['reported', 'failed'] }), '2h', true],
  ])('%s', (_name, row, text, alert) => {
    expect(routineStateWord({ key: row.name, name: row.name, routine: row, session: null }, NOW)).toEqual({ text, alert });
  });

  it('says where an agent-set routine came from, and what holds a routine back', () => {
    const agentSet = routine('water', { source: 'agent', origin_label: 'Telegram', schedule: '0 9 * * 1-5', timezone: 'Europe/Paris' });
    expect(routineHint(agentSet, clock)).toBe('Set by your agent in Telegram · Weekdays at 09:00 (Europe/Paris)');
    expect(routineHint(routine('mine'), clock)).toBeNull();
    expect(routineStatusLine(routine('r', { problem: 'Unknown field "shedule"' }), clock)).toBe('Unknown field "shedule"\nWill not run until cron.yaml is fixed.');
    expect(routineStatusLine({ ...agentSet, held: true }, clock)).toBe('Held while agent schedules are turned off in Settings.');
    expect(routineStatusLine(routine('r', { waiting_for: 'Waiting for the agent to start' }), clock)).toBe('Waiting for the agent to start.');
    expect(routineStatusLine(routine('r', { next_run: '2025-03-05T14:30:00Z' }), clock)).toBe('Next run: Today 14:30 (in 2h 30m)');
    expect(routineStatusLine(routine('r', { enabled: false, next_run: '2025-03-05T14:30:00Z' }), clock)).toBe('Turned off.');
    expect(routineTooltip(routine('r', { description: 'Morning brief', schedule: '0 8 * * *' }), clock)).toBe('Morning brief\nEvery day at 08:00');
  });
});
