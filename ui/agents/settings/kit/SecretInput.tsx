import { useId, useState, type ReactNode } from 'react';
import { errorText } from '../../../foundation/client/errors';
import { secretInputProblem } from './agentSecrets';
import { ErrorLine } from './ErrorLine';
import { onEnter } from './onEnter';

export const SECRET_MASK = '••••••••';

export interface SecretInputProps {
  label: string;
  /** What the key is called in the sentences about a pasted value ("Telegram bot token"). */
  noun: string;
  hint?: ReactNode;
  isSet: boolean;
  /** Shown in place of a set value, like "•••••••• (set)". */
  setText: string;
  /** The set text in amber: the value is not this agent's own. */
  setWarning?: boolean;
  /** "not set" beside the label while no value is set. */
  markUnset?: boolean;
  /** Said above the input while replacing a value. */
  replaceNote?: string | null;
  saveLabel?: string;
  /** The button that takes the value away; none when it cannot be taken away here. */
  removeLabel?: string | null;
  /** Each action resolves when done and throws to fail with its message. */
  onSave: (value: string) => Promise<void>;
  onMove?: (() => Promise<void>) | null;
  onRemove?: () => Promise<void>;
  disabled?: boolean;
}

type Action = 'save' | 'move' | 'remove';

/**
 * A masked key input: a password field while nothing is set or while replacing, else the mask with
 * Replace and Remove. One action runs at a time; success clears the field, a failure shows why.
 * The pasted value lives only in this field's state until it is sent.
 */
export function SecretInput({
  label,
  noun,
  hint,
  isSet,
  setText,
  setWarning = false,
  markUnset = true,
  replaceNote,
  saveLabel = 'Save',
  removeLabel = 'Remove',
  onSave,
  onMove,
  onRemove,
  disabled = false,
}: SecretInputProps) {
  const id = useId();
  const [replacing, setReplacing] = useState(false);
  const [value, setValue] = useState('');
  const [busy, setBusy] = useState<Action | null>(null);
  const [error, setError] = useState('');

  async function run(action: Action, work: () => Promise<void>) {
    if (busy) return;
    setBusy(action);
    setError('');
    try {
      await work();
      setValue('');
      setReplacing(false);
    } catch (failure) {
      setError(errorText(failure) || 'That didn’t work. Try again.');
    } finally {
      setBusy(null);
    }
  }

  function save() {
    const problem = secretInputProblem(value, noun);
    if (problem) {
      setError(problem);
      return;
    }
    void run('save', () => onSave(value.trim()));
  }

  const hintLine = hint ? (
    <p id={`${id}-hint`} className="settings-hint">
      {hint}
    </p>
  ) : null;

  if (isSet && !replacing) {
    return (
      <div className="secret-field">
        <span className="settings-label" id={`${id}-label`}>
          {label}
        </span>
        <div className="settings-inline">
          <span className={setWarning ? 'secret-field-mask settings-warning' : 'secret-field-mask'} aria-describedby={`${id}-label`}>
            {setText}
          </span>
          <button type="button" className="button button--small" disabled={disabled || busy !== null} onClick={() => setReplacing(true)} aria-label={`Replace ${label}`}>
            Replace
          </button>
          {removeLabel && onRemove && (
            <button
              type="button"
              className="button button--small button--quiet"
              disabled={disabled || busy !== null}
              onClick={() => void run('remove', onRemove)}
              aria-label={`${removeLabel} ${label}`}
            >
              {removeLabel}
            </button>
          )}
        </div>
        {error && <ErrorLine>{error}</ErrorLine>}
        {hintLine}
      </div>
    );
  }

  const empty = value.trim() === '';
  return (
    <div className="secret-field">
      <div className="settings-inline">
        <label htmlFor={id} className="settings-label">
          {label}
        </label>
        {!isSet && markUnset && <span className="secret-field-unset">not set</span>}
      </div>
      {replacing && replaceNote && <p className="settings-note">{replaceNote}</p>}
      <div className="settings-inline">
        <input
          id={id}
          className="field-input secret-field-input"
          type="password"
          autoComplete="off"
          spellCheck={false}
          autoCapitalize="off"
          autoCorrect="off"
          placeholder={isSet ? 'Paste the new value' : 'Paste it here'}
          value={value}
          disabled={disabled}
          aria-describedby={hint ? `${id}-hint` : undefined}
          aria-invalid={error ? true : undefined}
          onChange={(event) => {
            setValue(event.target.value);
            setError('');
          }}
          onKeyDown={onEnter(() => {
            if (!busy) save();
          })}
        />
        <button type="button" className="button button--small" disabled={busy !== null || disabled || empty} onClick={save}>
          {busy ? 'Saving…' : saveLabel}
        </button>
        {replacing && onMove && (
          <button type="button" className="button button--small button--quiet" disabled={busy !== null || disabled} onClick={() => void run('move', onMove)}>
            Move current key
          </button>
        )}
        {replacing && (
          <button
            type="button"
            className="button button--small button--quiet"
            disabled={busy !== null}
            onClick={() => {
              setReplacing(false);
              setValue('');
              setError('');
            }}
          >
            Cancel
          </button>
        )}
      </div>
      {error && <ErrorLine>{error}</ErrorLine>}
      {hintLine}
    </div>
  );
}
