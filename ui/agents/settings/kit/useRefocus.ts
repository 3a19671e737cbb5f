import { useEffect, type RefObject } from 'react';

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

/**
 * When a view's state changes under the keyboard (the button just pressed is replaced by the next
 * step's controls), focus would fall back to the page: this puts it on the first control of
 * `container` instead. Focus that is still somewhere else is left where it is.
 */
export function useRefocus(container: RefObject<HTMLElement | null>, state: unknown) {
  useEffect(() => {
    const active = document.activeElement;
    if (active && active !== document.body) return;
    container.current?.querySelector<HTMLElement>(FOCUSABLE)?.focus();
  }, [container, state]);
}
