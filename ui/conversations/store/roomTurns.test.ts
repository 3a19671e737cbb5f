import { describe, expect, it } from 'vitest';
import { describeClaudeModel, parseClaudeModel } from './claudeModel';
import { EMPTY_ROOM_TURNS, isRoomSpeaking, roomTurnsInFlight, withTurn, withoutSpeaker, type RoomTurn } from './roomTurns';

const t = (speaker: string, startedAt: string | null): RoomTurn => ({ speaker, startedAt });

describe('room turns', () => {
  it.each<[string, RoomTurn[], RoomTurn, RoomTurn[]]>([
    ['inserted by start time', [t('a', '2024-01-01T10:00:00Z'), t('c', '2024-01-01T12:00:00Z')], t('b', '2024-01-01T11:00:00Z'), [t('a', '2024-01-01T10:00:00Z'), t('b', '2024-01-01T11:00:00Z'), t('c', '2024-01-01T12:00:00Z')]],
    ['same speaker keeps one entry', [t('a', '2024-01-01T10:00:00Z'), t('b', '2024-01-01T11:00:00Z')], t('a', '2024-01-01T12:00:00Z'), [t('b', '2024-01-01T11:00:00Z'), t('a', '2024-01-01T12:00:00Z')]],
    ['a turn without start time goes last', [t('b', '2024-01-01T11:00:00Z')], t('a', null), [t('b', '2024-01-01T11:00:00Z'), t('a', null)]],
    ['a timed turn goes before untimed ones', [t('b', '2024-01-01T11:00:00Z'), t('a', null)], t('c', '2024-01-01T12:00:00Z'), [t('b', '2024-01-01T11:00:00Z'), t('c', '2024-01-01T12:00:00Z'), t('a', null)]],
    ['unreadable start sorts last', [], t('a', 'soon'), [t('a', 'soon')]],
  ])('withTurn: %s', (_name, turns, turn, expected) => {
    expect(withTurn(turns, turn)).toEqual(expected);
  });

  it('keeps identities where nothing changes', () => {
    const turns = [t('a', '2024-01-01T10:00:00Z')];
    expect(withTurn(turns, t('a', '2024-01-01T10:00:00Z'))).toBe(turns);
    expect(withoutSpeaker(turns, 'b')).toBe(turns);
    expect(withoutSpeaker(turns, 'a')).toBe(EMPTY_ROOM_TURNS);
    expect(Object.isFrozen(EMPTY_ROOM_TURNS)).toBe(true);
  });

  it.each([
    ['open room with a turn', { id: 'r', status: 'open' }, [t('agent:a', null)], true],
    ['closed room', { id: 'r', status: 'closed' }, [t('agent:a', null)], false],
    ['no room', undefined, [t('agent:a', null)], false],
    ['no turns', { id: 'r' }, [], false],
  ])('in flight and speaking: %s', (_name, room, turns, speaking) => {
    expect(isRoomSpeaking(room, turns)).toBe(speaking);
    expect(roomTurnsInFlight(room, turns)).toBe(speaking ? turns : EMPTY_ROOM_TURNS);
  });
});

describe('Claude model names', () => {
  it.each([
    ['claude-sonnet-4-5-20250929', { family: 'sonnet', version: '4.5', longContext: false }],
    ['Claude-Opus-4-1[1m]', { family: 'opus', version: '4.1', longContext: true }],
    ['claude-3-5-haiku-20241022', { family: 'haiku', version: '3.5', longContext: false }],
    ['claude-3-opus', { family: 'opus', version: '3', longContext: false }],
    ['claude-mythos-5[beta]', { family: 'mythos', version: '5', longContext: false }],
    ['claude-sonnet', null],
    ['gpt-5', null],
    ['claude-sonnet-4-2025', null],
  ])('parseClaudeModel(%s)', (name, expected) => {
    expect(parseClaudeModel(name)).toEqual(expected);
  });

  const ran = ['claude-opus-4-1-20250805', 'claude-sonnet-4-5[1m]'];
  it.each([
    ['exact model', 'claude-haiku-4-5', { label: 'Haiku 4.5', ran: 'claude-haiku-4-5' }],
    ['family that ran', 'opus', { label: 'Opus 4.1', ran: 'claude-opus-4-1-20250805' }],
    ['default family that ran', 'default', { label: 'Sonnet 4.5 (1M)', ran: 'claude-sonnet-4-5[1m]' }],
    ['absent model', undefined, { label: 'Sonnet 4.5 (1M)', ran: 'claude-sonnet-4-5[1m]' }],
    ['family that never ran', 'haiku', { label: 'Haiku', ran: null }],
    ['unrecognisable', 'gpt-5', { label: 'gpt-5', ran: null }],
  ])('describeClaudeModel: %s', (_name, model, expected) => {
    expect(describeClaudeModel(model, ran)).toEqual(expected);
  });
});
