import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../../conversations/timeline/types';
import { mergeHistory } from './historyMerge';

// A chat written as a line: "u:" a user message, "a:" a reply, "s:" a notice, "x:" a failure
// notice; page entries are marked with "*".
let clock = 0;
function chat(line: string, from: 'local' | 'page', start = 1000): ChatMessage[] {
  clock = start;
  return line.split(' | ').map((item, i) => {
    const [kind, content] = [item.slice(0, 1), item.slice(2)];
    const role = kind === 'u' ? 'user' : kind === 'a' ? 'assistant' : 'system';
    const id = from === 'page' ? `h${i}-${content}` : kind === 'x' ? `send_err_${i}` : `${role}_${i}`;
    return { id, role, content, timestamp: new Date((clock += 1000)) };
  });
}

const render = (list: readonly ChatMessage[]) =>
  list.map((m) => `${m.id.startsWith('h') ? '*' : ''}${m.role === 'system' ? 's' : m.role[0]}:${m.content}`).join(' | ');

describe('mergeHistory', () => {
  it.each([
    ['a fresh profile', 's:Connected', 'u:one | a:One. | u:two | a:Two.', '*u:one | *a:One. | *u:two | *a:Two. | s:Connected'],
    ['a copy cut short', 'u:three | a:Three. | u:four | a:Four.', 'u:one | a:One. | u:two | a:Two. | u:three | a:Three. | u:four | a:Four.',
      '*u:one | *a:One. | *u:two | *a:Two. | u:three | a:Three. | u:four | a:Four.'],
    ['a copy opening with the tail of a reply', 'a:tail | u:three | a:Three.', 'u:two | a:head tail | u:three | a:Three.',
      '*u:two | *a:head tail | u:three | a:Three.'],
    ['a reply that ended while away', 'u:one | a:One. | u:two', 'u:one | a:One. | u:two | a:Two.', 'u:one | a:One. | u:two | *a:Two.'],
    ['a chat that went on elsewhere', 'u:one | a:One.', 'u:one | a:One. | u:two | a:Two.', 'u:one | a:One. | *u:two | *a:Two.'],
    ['a turn missed in between', 'u:one | a:One. | u:three | a:Three.', 'u:one | a:One. | u:two | a:Two. | u:three | a:Three.',
      'u:one | a:One. | *u:two | *a:Two. | u:three | a:Three.'],
    ['questions the service never heard', 'u:one | a:One. | u:/verbose | s:Work groups off | u:lost | x:Failed to send | u:three | a:Three.',
      'u:one | a:One. | u:three | a:Three.', null],
    ['replies watched while the questions were asked elsewhere', 's:Connected | a:One. | a:Two.', 'u:one | a:One. | u:two | a:Two.',
      's:Connected | *u:one | a:One. | *u:two | a:Two.'],
    ['a copy that watched the older turns and asked the newest', 'a:One. | u:two | a:Two.', 'u:one | a:One. | u:two | a:Two.',
      '*u:one | a:One. | u:two | a:Two.'],
    ['a reply split by a steer', 'u:one | a:Let me | u:mind the rain | a:see. Done.', 'u:one | u:mind the rain | a:Let me see. Done.', null],
  ])('%s', (_name, local, page, expected) => {
    const held = chat(local, 'local');
    const merged = mergeHistory(held, chat(page, 'page'));
    if (expected === null) expect(merged).toBe(held);
    else expect(render(merged)).toBe(expected);
  });

  it('puts an older page with nothing in common before the chat, and a newer one after it', () => {
    const held = chat('u:five | a:Five.', 'local', 100_000);
    expect(render(mergeHistory(held, chat('u:one | a:One.', 'page', 0)))).toBe('*u:one | *a:One. | u:five | a:Five.');
    expect(render(mergeHistory(held, chat('u:nine | a:Nine.', 'page', 900_000)))).toBe('u:five | a:Five. | *u:nine | *a:Nine.');
  });

  it('adds nothing it already holds', () => {
    const page = chat('u:one | a:One.', 'page');
    const once = mergeHistory(chat('s:Connected', 'local'), page);
    expect(mergeHistory(once, page)).toBe(once);
  });
});
