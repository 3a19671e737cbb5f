import { describe, expect, it } from 'vitest';
import { buildOutboundFrame, isDesktopChannel, readInboundFrame } from './frames';

describe('readInboundFrame', () => {
  it.each([
    [
      'turn result keeps finite tool positions only',
      { type: 'turn_result', turn_id: 't1', response: 'done', tool_text_at: { a: 3, b: 'x', c: Infinity } },
      { type: 'turn_result', turn_id: 't1', response: 'done', tool_text_at: { a: 3 } },
    ],
    [
      'members of the wrong type are left out',
      { event_type: 'TextDelta', text: 5, sidechain: 'yes', channel: 'desktop', session_slug: 'main' },
      { event_type: 'TextDelta', channel: 'desktop', session_slug: 'main' },
    ],
    [
      'tool call with its input',
      { event_type: 'ToolCall', tool_name: 'Read', tool_input: { path: 'a' }, tool_use_id: 'u1', extra: 1 },
      { event_type: 'ToolCall', tool_name: 'Read', tool_input: { path: 'a' }, tool_use_id: 'u1' },
    ],
    [
      'configuration changes keep their texts',
      { event_type: 'ConfigReloaded', changes: ['model', 3] },
      { event_type: 'ConfigReloaded', changes: ['model'] },
    ],
    ['unknown event', { event_type: 'Heartbeat' }, null],
    ['unknown type', { type: 'ping' }, null],
    ['not an object', ['TextDelta'], null],
    ['null', null, null],
  ])('%s', (_name, raw, frame) => {
    expect(readInboundFrame(raw)).toEqual(frame);
  });
});

describe('outbound frame', () => {
  it.each([
    ['main chat', 'hi', 'main', undefined, { message: 'hi' }],
    ['no session', 'hi', undefined, [], { message: 'hi' }],
    ['desk chat', 'hi', 'desk-0123456789ab', undefined, { message: 'hi', session_slug: 'desk-0123456789ab' }],
    [
      'attachments',
      'see',
      null,
      [{ inbox: 'x.txt', filename: 'notes.txt', mime_type: 'text/plain' }],
      { message: 'see', attachments: [{ inbox: 'x.txt', filename: 'notes.txt', mime_type: 'text/plain' }] },
    ],
  ])('%s', (_name, message, session, attachments, frame) => {
    expect(buildOutboundFrame(message, session, attachments)).toEqual(frame);
  });

  it('frames without a channel belong to the desktop', () => {
    expect([isDesktopChannel({}), isDesktopChannel({ channel: 'desktop' }), isDesktopChannel({ channel: 'telegram' })]).toEqual([
      true,
      true,
      false,
    ]);
  });
});
