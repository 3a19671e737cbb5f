import { useId, type KeyboardEvent } from 'react';

export interface KeyFieldProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  /** Enter in the field; saves in every form that has one. */
  onEnter?: () => void;
  placeholder?: string;
  /** Why what was typed cannot be saved, shown next to the field. */
  problem?: string | null;
  disabled?: boolean;
  autoFocus?: boolean;
}

/**
 * A field for a provider key: the text stays hidden, the browser neither remembers nor corrects
 * it, and a problem with it is read out next to it. The key lives only in the form's state.
 */
export function KeyField({ label, value, onChange, onEnter, placeholder, problem, disabled = false, autoFocus = false }: KeyFieldProps) {
  const id = useId();
  function onKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key !== 'Enter' || event.nativeEvent.isComposing || !onEnter) return;
    event.preventDefault();
    onEnter();
  }
  return (
    <div className="field key-field">
      <label htmlFor={id} className="field-label">
        {label}
      </label>
      <input
        id={id}
        className="field-input"
        type="password"
        autoComplete="off"
        autoCapitalize="off"
        spellCheck={false}
        placeholder={placeholder}
        value={value}
        disabled={disabled}
        autoFocus={autoFocus}
        aria-invalid={problem ? true : undefined}
        aria-describedby={problem ? `${id}-problem` : undefined}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={onKeyDown}
      />
      {problem && (
        <p id={`${id}-problem`} className="field-problem" role="alert">
          {problem}
        </p>
      )}
    </div>
  );
}
