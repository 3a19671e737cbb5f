import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../../foundation/client/errors';

export interface BusyAction {
  /** An action is running; its controls are disabled meanwhile. */
  busy: boolean;
  /** The last failure's sentence, else empty. */
  error: string;
  /** Runs the action unless one is running; resolves true when it succeeded. */
  run(action: () => Promise<unknown>, failureText?: string): Promise<boolean>;
  clearError(): void;
}

/**
 * Runs a view's actions that are not configuration saves (open a folder, approve a proposal,
 * delete a key) one at a time, keeping the failure's sentence to show beside the control.
 */
export function useBusyAction(): BusyAction {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const running = useRef(false);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );

  const run = useCallback(async (action: () => Promise<unknown>, failureText = 'That didn’t work. Try again.') => {
    if (running.current) return false;
    running.current = true;
    setBusy(true);
    setError('');
    try {
      await action();
      return true;
    } catch (failure) {
      if (live.current) setError(errorText(failure, failureText));
      return false;
    } finally {
      running.current = false;
      if (live.current) setBusy(false);
    }
  }, []);

  const clearError = useCallback(() => setError(''), []);
  return { busy, error, run, clearError };
}
