import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useChatStore } from '../../conversations/store';
import type { AgentRecord } from '../../conversations/store/agentRecord';
import { createReorderPersister, dropTarget, moveAgent, sameOrder, type DropHalf } from './rules';

const DRAG_THRESHOLD_PX = 5;

interface DragState {
  pointerId: number;
  startX: number;
  startY: number;
  sourceId: string;
  began: boolean;
}

export interface ReorderOptions {
  /** The full ordered roster, hidden agents included. */
  ordered: readonly AgentRecord[];
  /** The rows on screen, in order. */
  visible: readonly AgentRecord[];
  sendOrder: (order: string[]) => Promise<void>;
}

/**
 * Moving agents: dragging an avatar with the primary pointer button, or one place at a time with
 * Alt+Arrow on the avatar and "Move up" and "Move down" in its menu. Every new order goes to the store at once and to the service after a quiet moment.
 */
export function useReorder({ ordered, visible, sendOrder }: ReorderOptions) {
  const [dragSource, setDragSource] = useState<string | null>(null);
  const [target, setTarget] = useState<{ id: string; half: DropHalf } | null>(null);
  const [announcement, setAnnouncement] = useState('');
  const drag = useRef<DragState | null>(null);
  const swallowClick = useRef(false);
  const rowRefs = useRef(new Map<string, HTMLLIElement>());
  const send = useRef(sendOrder);
  send.current = sendOrder;

  const persister = useRef<ReturnType<typeof createReorderPersister> | null>(null);
  if (!persister.current) {
    persister.current = createReorderPersister({
      schedule: (callback, ms) => window.setTimeout(callback, ms),
      cancel: (handle) => window.clearTimeout(handle as number),
      send: (order) => send.current(order),
      warn: (message, failure) => console.warn(message, failure),
    });
  }
  useEffect(() => () => persister.current?.dispose(), []);

  function applyOrder(next: string[], before: string[]) {
    persister.current?.noteBaseline(before);
    useChatStore.getState().setAgentOrder(next);
    if (!sameOrder(next, before)) persister.current?.push(next);
  }

  /** True once, for the click that directly follows a drop. */
  function takeSwallowedClick(): boolean {
    if (!swallowClick.current) return false;
    swallowClick.current = false;
    return true;
  }

  function onPointerDown(event: PointerEvent<HTMLButtonElement>, agentId: string) {
    if (event.button !== 0) return;
    drag.current = { pointerId: event.pointerId, startX: event.clientX, startY: event.clientY, sourceId: agentId, began: false };
    swallowClick.current = false;
    event.currentTarget.setPointerCapture?.(event.pointerId);
  }

  function onPointerMove(event: PointerEvent<HTMLButtonElement>) {
    const state = drag.current;
    if (!state || state.pointerId !== event.pointerId) return;
    if (!state.began) {
      if (Math.hypot(event.clientX - state.startX, event.clientY - state.startY) < DRAG_THRESHOLD_PX) return;
      state.began = true;
      setDragSource(state.sourceId);
    }
    const rows = visible
      .map((agent) => {
        const box = rowRefs.current.get(agent.id)?.getBoundingClientRect();
        return box ? { id: agent.id, top: box.top, bottom: box.bottom } : null;
      })
      .filter((row): row is { id: string; top: number; bottom: number } => row !== null);
    setTarget(dropTarget(rows, event.clientY, state.sourceId));
  }

  function onPointerUp(event: PointerEvent<HTMLButtonElement>) {
    const state = drag.current;
    if (!state || state.pointerId !== event.pointerId) return;
    event.currentTarget.releasePointerCapture?.(event.pointerId);
    drag.current = null;
    const drop = target;
    setDragSource(null);
    setTarget(null);
    if (!state.began) return;
    swallowClick.current = true;
    // With no other row on screen there is nothing to drop on: the order stays as it is.
    if (!drop) return;
    const before = ordered.map((agent) => agent.id);
    applyOrder(moveAgent(before, state.sourceId, drop.id, drop.half), before);
  }

  function onPointerCancel() {
    drag.current = null;
    setDragSource(null);
    setTarget(null);
  }

  /** Moves an agent one visible place up (-1) or down (+1) and says where it went. */
  function moveBy(agent: AgentRecord, step: -1 | 1) {
    const at = visible.findIndex((row) => row.id === agent.id);
    const neighbour = visible[at + step];
    if (at < 0 || !neighbour) return;
    const before = ordered.map((row) => row.id);
    applyOrder(moveAgent(before, agent.id, neighbour.id, step < 0 ? 'upper' : 'lower'), before);
    setAnnouncement(`Moved ${agent.name} to position ${at + step + 1} of ${visible.length}.`);
  }

  // Alt+Arrow does the same, for those who do not drag.
  function onKeyDown(event: KeyboardEvent<HTMLButtonElement>, agent: AgentRecord) {
    if (!event.altKey || (event.key !== 'ArrowUp' && event.key !== 'ArrowDown')) return;
    event.preventDefault();
    moveBy(agent, event.key === 'ArrowUp' ? -1 : 1);
  }

  return {
    dragSource,
    target,
    announcement,
    rowRefs,
    takeSwallowedClick,
    moveBy,
    avatarHandlers: { onPointerDown, onPointerMove, onPointerUp, onPointerCancel, onKeyDown },
  };
}

export type AvatarHandlers = ReturnType<typeof useReorder>['avatarHandlers'];
