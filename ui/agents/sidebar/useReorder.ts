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
 * Moving agents: dragging an avatar with the primary pointer button, and Alt+Arrow for those who do
 * not drag. Every new order goes to the store at once and to the service after a quiet moment.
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

  // Alt+Arrow moves an agent one visible place up or down, for those who do not drag.
  function onKeyDown(event: KeyboardEvent<HTMLButtonElement>, agent: AgentRecord) {
    if (!event.altKey || (event.key !== 'ArrowUp' && event.key !== 'ArrowDown')) return;
    event.preventDefault();
    const at = visible.findIndex((row) => row.id === agent.id);
    const neighbour = visible[event.key === 'ArrowUp' ? at - 1 : at + 1];
    if (!neighbour) return;
    const before = ordered.map((row) => row.id);
    applyOrder(moveAgent(before, agent.id, neighbour.id, event.key === 'ArrowUp' ? 'upper' : 'lower'), before);
    const position = event.key === 'ArrowUp' ? at : at + 2;
    setAnnouncement(`Moved ${agent.name} to position ${position} of ${visible.length}.`);
  }

  return {
    dragSource,
    target,
    announcement,
    rowRefs,
    takeSwallowedClick,
    avatarHandlers: { onPointerDown, onPointerMove, onPointerUp, onPointerCancel, onKeyDown },
  };
}

export type AvatarHandlers = ReturnType<typeof useReorder>['avatarHandlers'];
