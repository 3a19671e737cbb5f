import { useId, type ReactNode } from 'react';

export interface SwitchRowProps {
  label: string;
  hint?: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  /** A tooltip, such as why the switch cannot be changed. */
  title?: string;
}

/** A bordered row with a label, an optional hint and a switch; lit when on, dimmed when disabled. */
export function SwitchRow({ label, hint, checked, onChange, disabled = false, title }: SwitchRowProps) {
  const id = useId();
  const hintId = `${id}-hint`;
  const classes = ['switch-row', checked ? 'is-on' : '', disabled ? 'is-disabled' : ''].filter(Boolean).join(' ');
  return (
    <div className={classes} title={title}>
      <div className="switch-row-text">
        <label htmlFor={id} className="switch-row-label">
          {label}
        </label>
        {hint && (
          <p id={hintId} className="settings-hint">
            {hint}
          </p>
        )}
      </div>
      <input
        id={id}
        type="checkbox"
        role="switch"
        className="switch"
        checked={checked}
        disabled={disabled}
        aria-describedby={hint ? hintId : undefined}
        onChange={(event) => onChange(event.target.checked)}
      />
    </div>
  );
}
