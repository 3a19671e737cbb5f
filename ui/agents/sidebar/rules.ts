// What the agent sidebar lists and how: ordering, visibility, hiding, per-row state and moves.
// Pure functions over agent records and the store's maps, so every rule is tested without a view.
import type { AgentRecord } from '../../conversations/store/agentRecord';
import { agentOfChatKey } from '../../conversations/store/chatKeys';
import type { AgentNotify, AgentOverride } from '../../conversations/store/types';

export type SidebarAgent = Pick<AgentRecord, 'id' | 'slug' | 'name' | 'emoji' | 'hidden'>;
export type NotifyMap = Readonly<Record<string, AgentNotify | undefined>>;

export const LAST_VISIBLE_REASON = 'At least one agent has to stay in the sidebar.';

/** The user's order first (unknown and repeated ids skipped), then everyone else in roster order. */
export function orderAgents<A extends { id: string }>(agents: readonly A[], order: readonly string[]): A[] {
  const byId = new Map(agents.map((agent) => [agent.id, agent]));
  const placed = new Set<string>();
  const ordered: A[] = [];
  for (const id of order) {
    const agent = byId.get(id);
    if (!agent || placed.has(id)) continue;
    placed.add(id);
    ordered.push(agent);
  }
  for (const agent of agents) {
    if (!placed.has(agent.id)) {
      placed.add(agent.id);
      ordered.push(agent);
    }
  }
  return ordered;
}

/** A hidden agent still shows while it is the one on screen or is waiting on a permission answer. */
export function isAgentVisibleInSidebar(
  agent: Pick<SidebarAgent, 'id' | 'hidden'>,
  activeAgentId: string | null | undefined,
  notify: NotifyMap,
): boolean {
  return !agent.hidden || agent.id === activeAgentId || notify[agent.id]?.hasPendingPermission === true;
}

export function canHideAgent(agentId: string, agents: ReadonlyArray<Pick<SidebarAgent, 'id' | 'hidden'>>): boolean {
  return agents.some((agent) => agent.id !== agentId && !agent.hidden);
}

export function firstVisibleAgent<A extends Pick<SidebarAgent, 'id' | 'hidden'>>(
  ordered: readonly A[],
  excludedId: string | null | undefined,
  notify: NotifyMap,
): A | null {
  return (
    ordered.find((agent) => agent.id !== excludedId && (!agent.hidden || notify[agent.id]?.hasPendingPermission === true)) ??
    null
  );
}

/** A local override replaces each of name and emoji separately, and only when it is non-empty. */
export function applyOverride<A extends Pick<SidebarAgent, 'name' | 'emoji'>>(agent: A, override: AgentOverride | undefined): A {
  if (!override) return agent;
  const name = typeof override.name === 'string' && override.name !== '' ? override.name : agent.name;
  const emoji = typeof override.emoji === 'string' && override.emoji !== '' ? override.emoji : agent.emoji;
  return name === agent.name && emoji === agent.emoji ? agent : { ...agent, name, emoji };
}

export interface HideDeps {
  agents: () => readonly AgentRecord[];
  order: () => readonly string[];
  activeAgentId: () => string;
  notify: () => NotifyMap;
  setHiddenInStore: (id: string, hidden: boolean) => void;
  updateAgentConfig: (slug: string, changes: { hidden: boolean }) => Promise<void>;
}

/**
 * Hides or shows an agent: the store changes at once, the service is told, and a refusal puts the
 * flag back and rejects. Hiding the agent on screen first switches to the next visible one.
 */
export async function setAgentHidden(
  agentId: string,
  hidden: boolean,
  onSwitch: (agentId: string) => void,
  deps: HideDeps,
): Promise<void> {
  const roster = deps.agents();
  const agent = roster.find((entry) => entry.id === agentId);
  if (!agent || agent.hidden === hidden) return;
  if (hidden && !canHideAgent(agentId, roster)) return;
  const orderedBefore = orderAgents(roster, deps.order());
  deps.setHiddenInStore(agentId, hidden);
  if (hidden && deps.activeAgentId() === agentId) {
    const next = firstVisibleAgent(orderedBefore, agentId, deps.notify());
    if (next) onSwitch(next.id);
  }
  try {
    await deps.updateAgentConfig(agent.slug, { hidden });
  } catch (error) {
    deps.setHiddenInStore(agentId, agent.hidden);
    throw error;
  }
}

export type AgentState = 'working' | 'waiting' | 'idle' | 'off' | 'error';

export interface RowState {
  lit: boolean;
  state: AgentState;
  newMessages: boolean;
  badge: 'permission' | 'unread' | null;
}

export interface RowInputs {
  agentId: string;
  activeAgentId: string | null | undefined;
  activeRoomIsGroupRoom: boolean;
  notify: AgentNotify | undefined;
  seenCompletion: number | undefined;
  hasPendingLimitFallback: boolean;
}

export function rowState(input: RowInputs): RowState {
  const { notify } = input;
  const lit = input.agentId === input.activeAgentId && !input.activeRoomIsGroupRoom;
  const pendingPermission = notify?.hasPendingPermission === true;
  const state: AgentState =
    pendingPermission || input.hasPendingLimitFallback ? 'waiting' : notify?.busy ? 'working' : 'idle';
  const seen = input.seenCompletion ?? notify?.completionSeq ?? 0;
  const newMessages = notify !== undefined && notify.completionSeq > seen;
  const badge = lit ? null : pendingPermission ? 'permission' : newMessages ? 'unread' : null;
  return { lit, state, newMessages, badge };
}

/**
 * The chats at work, one key per line: thinking (no reply yet) or with a reply still streaming.
 * The chat's thinking flag clears as soon as the first piece of the reply arrives, and the
 * service's own busy flag only comes with the next roster poll, so without the streaming replies
 * an agent would read as idle while it writes. A text, so a store selector stays equal between
 * stream batches.
 */
export function chatsAtWork(
  thinking: Readonly<Record<string, boolean | undefined>>,
  messages: Readonly<Record<string, ReadonlyArray<{ role: string; streaming?: boolean }> | undefined>>,
): string {
  const keys = new Set(Object.keys(thinking).filter((key) => thinking[key]));
  for (const [key, list] of Object.entries(messages)) {
    if (list?.some((m) => m.role === 'assistant' && m.streaming)) keys.add(key);
  }
  return [...keys].sort().join('\n');
}

/** Agents with an open limit-fallback question in any of their chats ("agent" or "agent::desk-…"). */
export function agentsWithPendingLimitFallback(
  pending: Readonly<Record<string, Readonly<Record<string, unknown>> | undefined>>,
): Set<string> {
  const agents = new Set<string>();
  for (const [chatKey, questions] of Object.entries(pending)) {
    if (questions && Object.keys(questions).length > 0) agents.add(agentOfChatKey(chatKey));
  }
  return agents;
}

export type DropHalf = 'upper' | 'lower';

/**
 * The order after dropping `sourceId` on the upper or lower half of `targetId`, over the full
 * ordered roster (hidden agents keep their places); at the end when the target has gone, and
 * unchanged when there was no target at all.
 */
export function moveAgent(order: readonly string[], sourceId: string, targetId: string | null, half: DropHalf): string[] {
  if (targetId === null) return [...order];
  const rest = order.filter((id) => id !== sourceId);
  const at = rest.indexOf(targetId);
  if (at === -1) return [...rest, sourceId];
  rest.splice(half === 'upper' ? at : at + 1, 0, sourceId);
  return rest;
}

export function sameOrder(a: readonly string[] | null, b: readonly string[] | null): boolean {
  return a !== null && b !== null && a.length === b.length && a.every((id, i) => id === b[i]);
}

export interface RowBox {
  id: string;
  top: number;
  bottom: number;
}

/** The drop target under a pointer's vertical position; the nearest row when none contains it. */
export function dropTarget(rows: readonly RowBox[], y: number, sourceId: string): { id: string; half: DropHalf } | null {
  const candidates = rows.filter((row) => row.id !== sourceId);
  if (candidates.length === 0) return null;
  const centre = (row: RowBox) => (row.top + row.bottom) / 2;
  const row =
    candidates.find((box) => y >= box.top && y <= box.bottom) ??
    candidates.reduce((best, box) => (Math.abs(centre(box) - y) < Math.abs(centre(best) - y) ? box : best));
  return { id: row.id, half: y < centre(row) ? 'upper' : 'lower' };
}

export const REORDER_QUIET_MS = 350;

export interface ReorderPersisterDeps {
  schedule: (callback: () => void, ms: number) => unknown;
  cancel: (handle: unknown) => void;
  send: (order: string[]) => Promise<void>;
  warn: (message: string, error: unknown) => void;
}

/**
 * Sends the user's order to the service once moves have been quiet for a moment; an order equal to
 * the last one sent is not sent again. A failure is logged and not retried; the local order stays.
 */
export function createReorderPersister(deps: ReorderPersisterDeps) {
  let waiting: string[] | null = null;
  let timer: unknown = null;
  let lastSent: string[] | null = null;

  function flush(quiet: boolean) {
    timer = null;
    const order = waiting;
    waiting = null;
    if (!order || sameOrder(order, lastSent)) return;
    lastSent = order;
    deps.send(order).catch((error: unknown) => {
      if (!quiet) deps.warn('[Sidebar] reorder persist failed:', error);
    });
  }

  return {
    /** Records the order that stood before the first move, so a move back sends nothing. */
    noteBaseline(order: readonly string[]) {
      if (lastSent === null) lastSent = [...order];
    },
    push(order: readonly string[]) {
      waiting = [...order];
      if (timer !== null) deps.cancel(timer);
      timer = deps.schedule(() => flush(false), REORDER_QUIET_MS);
    },
    /** The sidebar is going away: a waiting order is sent at once, and a failure then is ignored. */
    dispose() {
      if (timer === null) return;
      deps.cancel(timer);
      flush(true);
    },
  };
}
