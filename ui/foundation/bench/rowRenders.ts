import { useRef } from 'react';

// Message rows tell a benchmark probe when they render again after their first render. Outside benchmark runs nobody listens and
// a render costs one comparison.

let listener: ((messageId: string) => void) | null = null;

export function noteRowRender(messageId: string): void {
  if (listener !== null) listener(messageId);
}

export function listenToRowRenders(next: ((messageId: string) => void) | null): void {
  listener = next;
}

/** Notes a render of an already shown row (a row scrolled into view renders for the first time). */
export function useRowRenderNote(messageId: string): void {
  const shown = useRef(false);
  if (shown.current) noteRowRender(messageId);
  shown.current = true;
}
