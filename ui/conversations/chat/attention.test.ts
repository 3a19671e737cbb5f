import { describe, expect, it, vi } from 'vitest';
import { createAttentionSignal, wantsAttention } from './attention';

const idle = { hasPendingPermission: false, completionSeq: 3, busy: false };

describe('taskbar attention', () => {
  it.each([
    ['nothing happens elsewhere', { ada: idle, bruno: idle }, { ada: 3, bruno: 3 }, false],
    ['another agent asks for permission', { ada: idle, bruno: { ...idle, hasPendingPermission: true } }, {}, true],
    ['the active agent asks', { ada: { ...idle, hasPendingPermission: true } }, {}, false],
    ['another agent finished something unseen', { bruno: { ...idle, completionSeq: 4 } }, { bruno: 3 }, true],
    ['an agent never seen counts as seen', { bruno: { ...idle, completionSeq: 4 } }, {}, false],
  ])('%s', (_name, notify, seen, wanted) => {
    expect(wantsAttention('ada', notify, seen)).toBe(wanted);
  });

  it('sends a value only when it differs from the last one sent', () => {
    const send = vi.fn();
    const signal = createAttentionSignal(send);
    for (const on of [false, true, true, true, false, false, true]) signal(on);
    expect(send.mock.calls).toEqual([[true], [false], [true]]);
  });
});
