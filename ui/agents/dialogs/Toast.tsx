import { useEffect, useRef } from 'react';

export const TOAST_MS = 4500;

export interface ToastProps {
  message: string;
  onDismiss: () => void;
  /** Milliseconds until it dismisses itself; the count starts again when the message changes. */
  duration?: number;
}

/** A short confirmation in the bottom-right corner, above dialogs. */
export function Toast({ message, onDismiss, duration = TOAST_MS }: ToastProps) {
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;
  useEffect(() => {
    const timer = window.setTimeout(() => dismiss.current(), duration);
    return () => window.clearTimeout(timer);
  }, [message, duration]);
  // Drawn where it is placed (inside a dialog it stays reachable by Tab); fixed to the corner.
  return (
    <div className="toast" role="status">
      <span className="toast-dot" aria-hidden="true" />
      <p className="toast-message">{message}</p>
      <button type="button" className="toast-close" aria-label="Dismiss" onClick={() => dismiss.current()}>
        ×
      </button>
    </div>
  );
}
