// The two ways a settings view saves: a setting that saves as soon as it changes (`useSettingRun`)
// and a form that saves on its button (`useFormRun`). Both keep what the save status line shows.

import { useCallback, useRef, useState } from 'react';
import { errorText } from '../../../foundation/client/errors';
import type { ConfigChange } from '../config/configSaves';
import type { SaveConfig } from '../config/useAgentConfigDoc';
import type { SaveOutcome } from '../config/saveOutcome';

/** What the save status line reads. */
export interface SaveState {
  saving: boolean;
  error: string | null;
  /** When the last save succeeded, else null. */
  savedAt: number | null;
  /** What the last successful save did to the running agent. */
  outcome: SaveOutcome | null;
}

export interface SettingRun<T> extends SaveState {
  /** The value being saved, shown in place of the stored one until the save ends. */
  pending: T | undefined;
  run(value: T, change: ConfigChange, description: string, onSuccess?: () => void): Promise<boolean>;
}

/** Any save function of the kit's shape; the outcome is optional for saves that report none. */
export type SaveFunction = (change: ConfigChange, description: string) => Promise<SaveOutcome | void>;

const now = () => Date.now();

export interface RunOptions {
  /** Shown when a failure carries no text of its own. */
  failureText?: string;
}

/** The service's detail, else the error's message, else the caller's fallback. */
function failureText(failure: unknown, options: RunOptions): string {
  return errorText(failure) || options.failureText || 'Could not save this setting. Try again.';
}

/**
 * Saves one setting at once. While it saves, `pending` holds the new value; when the service
 * refuses, `pending` is cleared and the control shows the stored value again, with the error.
 * When runs overlap, only the latest one's answer is shown.
 */
export function useSettingRun<T>(save: SaveConfig | SaveFunction, options: RunOptions = {}): SettingRun<T> {
  const [pending, setPending] = useState<{ value: T } | null>(null);
  const [state, setState] = useState<SaveState>({ saving: false, error: null, savedAt: null, outcome: null });
  const latest = useRef(0);

  const run = useCallback(
    async (value: T, change: ConfigChange, description: string, onSuccess?: () => void) => {
      const ticket = ++latest.current;
      setPending({ value });
      setState((s) => ({ ...s, saving: true, error: null, savedAt: null }));
      try {
        const outcome = await save(change, description);
        onSuccess?.();
        if (ticket === latest.current) setState({ saving: false, error: null, savedAt: now(), outcome: outcome ?? null });
        return true;
      } catch (failure) {
        if (ticket === latest.current) setState({ saving: false, error: failureText(failure, options), savedAt: null, outcome: null });
        return false;
      } finally {
        if (ticket === latest.current) setPending(null);
      }
    },
    [save, options.failureText],
  );

  return { ...state, pending: pending?.value, run };
}

export interface FormRun extends SaveState {
  run(change: ConfigChange, description: string): Promise<boolean>;
  /** Refuses with `problem` when there is one, else saves. */
  submit(problem: string | null, change: ConfigChange, description: string): Promise<boolean>;
  /** Shows a validation message without saving. */
  refuse(message: string): void;
}

/** Saves a form on its button; a refused save keeps the form as typed and shows why. */
export function useFormRun(save: SaveConfig | SaveFunction, options: RunOptions = {}): FormRun {
  const [state, setState] = useState<SaveState>({ saving: false, error: null, savedAt: null, outcome: null });
  const latest = useRef(0);

  const run = useCallback(
    async (change: ConfigChange, description: string) => {
      const ticket = ++latest.current;
      setState((s) => ({ ...s, saving: true, error: null }));
      try {
        const outcome = await save(change, description);
        if (ticket === latest.current) setState({ saving: false, error: null, savedAt: now(), outcome: outcome ?? null });
        return true;
      } catch (failure) {
        if (ticket === latest.current) setState({ saving: false, error: failureText(failure, options), savedAt: null, outcome: null });
        return false;
      }
    },
    [save, options.failureText],
  );

  const refuse = useCallback((message: string) => {
    setState((s) => ({ ...s, error: message, savedAt: null }));
  }, []);

  const submit = useCallback(
    async (problem: string | null, change: ConfigChange, description: string) => {
      if (problem === null) return run(change, description);
      refuse(problem);
      return false;
    },
    [run, refuse],
  );

  return { ...state, run, refuse, submit };
}

export interface ActionRun extends SaveState {
  /**
   * Runs one service call; resolves with its answer, or null when it failed (the error is shown).
   * `outcomeOf` reads what the answer did to the running agent, for the status line.
   */
  run<T>(work: () => Promise<T>, outcomeOf?: (answer: T) => SaveOutcome | null): Promise<T | null>;
}

/** A save that is one service call rather than a document write, with the same status line. */
export function useActionRun(options: RunOptions = {}): ActionRun {
  const [state, setState] = useState<SaveState>({ saving: false, error: null, savedAt: null, outcome: null });
  const latest = useRef(0);

  const run = useCallback(
    async <T,>(work: () => Promise<T>, outcomeOf?: (answer: T) => SaveOutcome | null): Promise<T | null> => {
      const ticket = ++latest.current;
      setState((s) => ({ ...s, saving: true, error: null }));
      try {
        const answer = await work();
        if (ticket === latest.current) setState({ saving: false, error: null, savedAt: now(), outcome: outcomeOf?.(answer) ?? null });
        return answer;
      } catch (failure) {
        if (ticket === latest.current) setState({ saving: false, error: failureText(failure, options), savedAt: null, outcome: null });
        return null;
      }
    },
    [options.failureText],
  );

  return { ...state, run };
}
