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

interface Turn {
  /** The user's entry; absent for replies the page opens with. */
  question?: ChatMessage;
  replies: ChatMessage[];
}

function turnsOf(page: readonly ChatMessage[]): Turn[] {
  const turns: Turn[] = [];
  for (const m of page) {
    if (m.role === 'user') turns.push({ question: m, replies: [] });
    else if (turns.length > 0) turns[turns.length - 1].replies.push(m);
    else turns.push({ replies: [m] });
  }
  return turns;
}

const entriesOf = (turn: Turn) => (turn.question ? [turn.question, ...turn.replies] : turn.replies);

/**
 * The chat's messages with the page's entries it lacks put where they belong: older ones before
 * them, a reply the chat never received after its question, a question asked elsewhere before the
 * reply this page showed, turns it missed in between or at the end. Entries already held (same id)
 * are never added twice; the chat's own messages (notices, replies split by a steer) stay as they
 * are. Gives the very same list when nothing is added.
 */
export function mergeHistory(local: readonly ChatMessage[], page: readonly ChatMessage[]): readonly ChatMessage[] {
  const held = new Set(local.map((m) => m.id));
  const fresh = (items: readonly ChatMessage[]) => items.filter((m) => !held.has(m.id));
  if (fresh(page).length === 0) return local;
  if (!local.some(isTalk)) return [...fresh(page), ...local];

  const turns = turnsOf(page);
  const asked = local.flatMap((_m, i) => (reachedService(local, i) ? [i] : []));

  // 1. Questions: from the newest turn whose question the chat holds, back through the older ones.
  const questionAt = new Map<number, number>();
  let p = turns.length - 1;
  let l = -1;
  for (; p >= 0; p -= 1) {
    const question = turns[p].question;
    l = question ? lastIndexWhere(asked, asked.length, (i) => said(local[i]) === said(question)) : -1;
    if (l >= 0) break;
  }
  while (p >= 0 && l >= 0) {
    const question = turns[p].question;
    if (!question) break;
    const wanted = said(local[asked[l]]);
    if (said(question) === wanted) {
      questionAt.set(p, asked[l]);
      p -= 1;
      l -= 1;
      continue;
    }
    // A turn the chat missed (skipped here, placed below), or a question the service never got.
    const k = lastIndexWhere(turns, p, (t) => t.question !== undefined && said(t.question) === wanted);
    if (k >= 0) p = k;
    else l -= 1;
  }

  // 2. Replies: a turn whose question the chat lacks may still have its reply on screen (it was
  // asked from elsewhere while this page watched); its question goes right before that reply.
  const replyAt = new Map<number, number>();
  const used = new Set<number>();
  let floor = -1;
  for (let t = 0; t < turns.length; t += 1) {
    const q = questionAt.get(t);
    if (q !== undefined) {
      floor = q;
      continue;
    }
    const reply = turns[t].replies[turns[t].replies.length - 1];
    if (!reply) continue;
    let ceiling = local.length;
    for (let n = t + 1; n < turns.length; n += 1) {
      const next = questionAt.get(n);
      if (next !== undefined) {
        ceiling = next;
        break;
      }
    }
    for (let i = floor + 1; i < ceiling; i += 1) {
      const m = local[i];
      if (m.role === 'assistant' && !m.streaming && !used.has(i) && said(m) === said(reply)) {
        replyAt.set(t, i);
        used.add(i);
        floor = i;
        break;
      }
    }
  }

  if (questionAt.size === 0 && replyAt.size === 0) {
    // Nothing in common: the page goes before the chat or after it, by time.
    const newestEntry = page[page.length - 1].timestamp.getTime();
    const oldestHeld = local.find(isTalk)!.timestamp.getTime();
    return newestEntry <= oldestHeld ? [...fresh(page), ...local] : [...local, ...fresh(page)];
  }

  // 3. Everything else stands before the next turn the chat holds, or at the end.
  const before = new Map<number, ChatMessage[]>();
  const insert = (at: number, items: readonly ChatMessage[]) => {
    const added = fresh(items);
    if (added.length > 0) before.set(at, [...(before.get(at) ?? []), ...added]);
  };
  const dropped = new Set<number>();
  let pending: ChatMessage[] = [];
  let placedAny = false;
  const place = (at: number) => {
    if (!placedAny) {
      // What is older than the chat's copy goes first. The reply the copy opens with may be only
      // its tail (a cut copy, a reply split by a steer); the page's whole one stands in for it.
      const last = pending[pending.length - 1];
      if (last && last.role === 'assistant' && !held.has(last.id)) {
        const firstAsked = local.findIndex((m) => m.role === 'user');
        const end = Math.min(at, firstAsked < 0 ? local.length : firstAsked);
        for (let i = 0; i < end; i += 1) if (local[i].role === 'assistant' && !used.has(i)) dropped.add(i);
      }
      insert(0, pending);
    } else {
      insert(at, pending);
    }
    pending = [];
    placedAny = true;
  };
  for (let t = 0; t < turns.length; t += 1) {
    const turn = turns[t];
    const q = questionAt.get(t);
    const r = replyAt.get(t);
    if (q !== undefined) {
      place(q);
      // A question whose reply the chat never got (it ended while the page was away) gets it.
      let end = q + 1;
      while (end < local.length && local[end].role !== 'user') end += 1;
      if (!local.slice(q + 1, end).some((m) => m.role === 'assistant')) insert(q + 1, turn.replies);
    } else if (r !== undefined) {
      place(r);
      const shown = local[r];
      insert(r, entriesOf(turn).filter((m) => said(m) !== said(shown) || m.role !== 'assistant'));
    } else {
      pending.push(...entriesOf(turn));
    }
  }
  insert(local.length, pending);

  if (before.size === 0) return local;
  const merged: ChatMessage[] = [];
  for (let i = 0; i <= local.length; i += 1) {
    merged.push(...(before.get(i) ?? []));
    if (i < local.length && !dropped.has(i)) merged.push(local[i]);
  }
  return merged;
}
