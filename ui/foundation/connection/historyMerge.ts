// Joining a page of the service's history with the messages a chat already holds. The chat's
// copy may be empty (a fresh profile), cut short (trimmed to fit local storage, or only the last
// messages read back), stale (the chat went on elsewhere) or complete; messages streamed on this
// page carry ids of their own, so the two are matched by what the user wrote, turn by turn.

import type { ChatMessage } from '../../conversations/timeline/types';

/** Commands the composer handles on this page; the service never hears of them. */
const LOCAL_COMMANDS = new Set(['/login', '/verbose', '/streaming']);

const isTalk = (m: ChatMessage) => m.role === 'user' || m.role === 'assistant';
const said = (m: ChatMessage) => m.content.trim();

/** A user message that reached the service: not a local command, not followed by its failure notice. */
function reachedService(messages: readonly ChatMessage[], at: number): boolean {
  const m = messages[at];
  if (m.role !== 'user' || LOCAL_COMMANDS.has(said(m).toLowerCase())) return false;
  for (let i = at + 1; i < messages.length && messages[i].role !== 'user'; i += 1) {
    if (messages[i].id.startsWith('send_err_')) return false;
  }
  return true;
}

function lastIndexWhere<T>(list: readonly T[], end: number, test: (item: T) => boolean): number {
  for (let i = end - 1; i >= 0; i -= 1) if (test(list[i])) return i;
  return -1;
}

/**
 * The chat's messages with the page's entries it lacks put where they belong: older ones before
 * them, a reply the chat never received after its question, turns it missed in between or at the
 * end. Entries already held (same id) are never added twice; the chat's own messages (notices,
 * replies split by a steer) stay as they are. Gives the very same list when nothing is added.
 */
export function mergeHistory(local: readonly ChatMessage[], page: readonly ChatMessage[]): readonly ChatMessage[] {
  const held = new Set(local.map((m) => m.id));
  const fresh = (items: readonly ChatMessage[]) => items.filter((m) => !held.has(m.id));
  if (fresh(page).length === 0) return local;
  if (!local.some(isTalk)) return [...fresh(page), ...local];

  // The page as turns: each user entry with the replies that follow it, and what comes before the first.
  const lead: ChatMessage[] = [];
  const turns: ChatMessage[][] = [];
  for (const m of page) {
    if (m.role === 'user') turns.push([m]);
    else if (turns.length > 0) turns[turns.length - 1].push(m);
    else lead.push(m);
  }
  const asked = local.flatMap((_m, i) => (reachedService(local, i) ? [i] : []));

  // Anchor: the newest turn of the page whose question the chat holds.
  let p = turns.length - 1;
  let l = -1;
  for (; p >= 0; p -= 1) {
    const question = said(turns[p][0]);
    l = lastIndexWhere(asked, asked.length, (i) => said(local[i]) === question);
    if (l >= 0) break;
  }
  if (p < 0) {
    // Nothing in common: the page goes before the chat or after it, by time.
    const newestEntry = page[page.length - 1].timestamp.getTime();
    const oldestHeld = local.find(isTalk)!.timestamp.getTime();
    return newestEntry <= oldestHeld ? [...fresh(page), ...local] : [...local, ...fresh(page)];
  }

  const before = new Map<number, ChatMessage[]>();
  const insert = (at: number, items: readonly ChatMessage[]) => before.set(at, [...(before.get(at) ?? []), ...fresh(items)]);
  const dropped = new Set<number>();

  // Turns newer than the anchor went on elsewhere: they follow everything the chat holds.
  insert(local.length, turns.slice(p + 1).flat());

  const pairs: Array<[turn: number, asked: number]> = [];
  while (p >= 0 && l >= 0) {
    const question = said(local[asked[l]]);
    if (said(turns[p][0]) === question) {
      pairs.push([p, l]);
      p -= 1;
      l -= 1;
      continue;
    }
    const k = lastIndexWhere(turns, p, (t) => said(t[0]) === question);
    if (k >= 0) {
      // Turns k+1…p never reached this chat; they stand before the question paired after them.
      insert(asked[l + 1], turns.slice(k + 1, p + 1).flat());
      p = k;
      continue;
    }
    // A question the service does not hold (in this page at least): it stays where it is.
    l -= 1;
  }

  // A question whose reply the chat never got (it ended while the page was away) gets it.
  for (const [turn, question] of pairs) {
    const at = asked[question];
    let end = at + 1;
    while (end < local.length && local[end].role !== 'user') end += 1;
    const replies = turns[turn].slice(1);
    if (replies.length > 0 && !local.slice(at + 1, end).some((m) => m.role === 'assistant')) insert(at + 1, replies);
  }

  if (l < 0) {
    // The chat's copy begins inside the page: what is older goes first. The reply the copy opens
    // with may be only its tail (a cut copy, a reply split by a steer); the page's whole one stands in for it.
    const older = [...lead, ...turns.slice(0, p + 1).flat()];
    const firstAsked = local.findIndex((m) => m.role === 'user');
    const last = older[older.length - 1];
    if (last && last.role === 'assistant' && !held.has(last.id)) {
      for (let i = 0; i < firstAsked; i += 1) if (local[i].role === 'assistant') dropped.add(i);
    }
    insert(0, older);
  } else if (lead.length > 0) {
    // The page begins with the reply to a question the chat holds.
    const at = asked[l];
    let end = at + 1;
    while (end < local.length && local[end].role !== 'user') end += 1;
    if (!local.slice(at + 1, end).some((m) => m.role === 'assistant')) insert(at + 1, lead);
  }

  if ([...before.values()].every((items) => items.length === 0)) return local;
  const merged: ChatMessage[] = [];
  for (let i = 0; i <= local.length; i += 1) {
    merged.push(...(before.get(i) ?? []));
    if (i < local.length && !dropped.has(i)) merged.push(local[i]);
  }
  return merged;
}
