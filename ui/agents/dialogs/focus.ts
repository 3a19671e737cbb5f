// Where the keyboard focus goes when the control that had it goes away: menus and dialogs give it
// back to their opener, and a view whose control disappears (a hidden agent, a deleted group)
// hands it to a neighbour once the page has redrawn.

import { useEffect, useRef, useState } from 'react';

/** Gives the focus back to the control that opened a menu or dialog, when it is still on the page. */
export function returnFocusTo(opener: HTMLElement | null | undefined): boolean {
  if (!opener?.isConnected) return false;
  opener.focus();
  return opener.ownerDocument.activeElement === opener;
}

/** What Tab can reach: a roving tab list keeps all but one of its tabs out with tabindex -1. */
export const TABBABLE = ['a[href]', 'button:not([disabled])', 'input:not([disabled])', 'select:not([disabled])', 'textarea:not([disabled])', '[tabindex]']
  .map((selector) => `${selector}:not([tabindex="-1"])`)
  .join(', ');

const isShown = (element: HTMLElement) => (typeof element.checkVisibility === 'function' ? element.checkVisibility() : true);

/** The element and its ancestors, nearest first, up to (not including) the body. */
export function ancestorsOf(element: Element | null): HTMLElement[] {
  const chain: HTMLElement[] = [];
  for (let node = element; node && node !== node.ownerDocument.body; node = node.parentElement) {
    if (node instanceof HTMLElement) chain.push(node);
  }
  return chain;
}

/**
 * Gives the focus back to `opener`, or, when it has left the page, to the first control still
 * there in the nearest of its former ancestors, so the next Tab goes on from about where the user
 * was instead of from the top of the page.
 */
export function returnFocusNear(opener: HTMLElement | null, ancestors: readonly HTMLElement[]): void {
  if (returnFocusTo(opener)) return;
  for (const ancestor of ancestors) {
    if (!ancestor.isConnected) continue;
    const control = Array.from(ancestor.querySelectorAll<HTMLElement>(TABBABLE)).find(isShown);
    if (control && returnFocusTo(control)) return;
  }
}

/**
 * `focusAfterRender(find)` looks for the element to focus once the next redraw is on the page and
 * focuses it; `find` returns nothing when the focus should stay where it is.
 */
export function useFocusAfterRender(): (find: () => HTMLElement | null | undefined) => void {
  const pending = useRef<(() => HTMLElement | null | undefined) | null>(null);
  const [request, setRequest] = useState(0);
  useEffect(() => {
    const find = pending.current;
    pending.current = null;
    find?.()?.focus();
  }, [request]);
  return (find) => {
    pending.current = find;
    setRequest((n) => n + 1);
  };
}
