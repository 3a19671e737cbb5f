import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { ancestorsOf, returnFocusNear, TABBABLE } from './focus';
import './dialogs.css';

export interface ModalProps {
  title: ReactNode;
  /** Escape, a click on the backdrop and the close button; omitted while the dialog may not close. */
  onDismiss?: () => void;
  children: ReactNode;
  /** The confirm dialog stacks above every other dialog. */
  layer?: 'dialog' | 'confirm';
  className?: string;
  /** Shows a close button in the header. */
  closeButton?: boolean;
  /** Focus goes here on opening; else a field inside that took it (`autoFocus`); else the first focusable element. */
  initialFocus?: RefObject<HTMLElement | null>;
}


export interface ModalShellProps {
  /** The id of the element that names the dialog. */
  labelledBy: string;
  /** Escape and a click on the backdrop; omitted while the dialog may not close. */
  onDismiss?: () => void;
  children: ReactNode;
  layer?: 'dialog' | 'confirm';
  className?: string;
  /** Focus goes here on opening; else a field inside that took it; else the first focusable element. */
  initialFocus?: RefObject<HTMLElement | null>;
  /** False: a click beside the panel does nothing (Escape still dismisses). */
  dismissOnBackdrop?: boolean;
}

/**
 * The one modal frame: a scrim and a panel, focus kept inside while open and given back to
 * whatever had it before on close (or to a neighbour, when that has gone meanwhile). `Modal` adds
 * the titled header; the settings frame draws its own.
 */
export function ModalShell({
  labelledBy,
  onDismiss,
  children,
  layer = 'dialog',
  className,
  initialFocus,
  dismissOnBackdrop = true,
}: ModalShellProps) {
  const panel = useRef<HTMLDivElement>(null);
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;

  // Read while rendering, before a field inside with `autoFocus` takes the focus on mounting.
  const [previous] = useState(() => document.activeElement as HTMLElement | null);
  const [previousAncestors] = useState(() => ancestorsOf(previous));

  useEffect(() => {
    const inside = panel.current?.contains(document.activeElement) ? (document.activeElement as HTMLElement) : null;
    const target = initialFocus?.current ?? inside ?? panel.current?.querySelector<HTMLElement>(TABBABLE) ?? panel.current;
    target?.focus();
    return () => returnFocusNear(previous, previousAncestors);
    // Focus moves once, on opening.
  }, []);

  function onKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    if (event.key === 'Escape') {
      event.stopPropagation();
      dismiss.current?.();
      return;
    }
    if (event.key !== 'Tab' || !panel.current) return;
    const items = Array.from(panel.current.querySelectorAll<HTMLElement>(TABBABLE));
    if (items.length === 0) {
      event.preventDefault();
      return;
    }
    const first = items[0];
    const last = items[items.length - 1];
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  }

  return createPortal(
    <div
      className={`modal-backdrop is-${layer}`}
      onMouseDown={(event) => {
        if (dismissOnBackdrop && event.target === event.currentTarget) dismiss.current?.();
      }}
    >
      <div
        ref={panel}
        className={['modal-panel', className ?? ''].filter(Boolean).join(' ')}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}

/** A modal with a titled header and, when asked, a close button. */
export function Modal({ title, onDismiss, children, layer = 'dialog', className, closeButton = false, initialFocus }: ModalProps) {
  const titleId = useId();
  return (
    <ModalShell labelledBy={titleId} onDismiss={onDismiss} layer={layer} className={className} initialFocus={initialFocus}>
      <header className="modal-header">
        <h2 id={titleId} className="modal-title">
          {title}
        </h2>
        {closeButton && (
          <button type="button" className="modal-close" aria-label="Close" onClick={() => onDismiss?.()} disabled={!onDismiss}>
            <svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
              <path d="M6 6l12 12M18 6L6 18" />
            </svg>
          </button>
        )}
      </header>
      {children}
    </ModalShell>
  );
}
