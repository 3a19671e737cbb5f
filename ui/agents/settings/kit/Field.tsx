import { cloneElement, isValidElement, useId, type ReactElement, type ReactNode } from 'react';
import { ErrorLine } from './ErrorLine';

export interface SettingsFieldProps {
  label: ReactNode;
  /** One control, which gets the label and hint; or, with `group`, several controls under a legend. */
  children: ReactNode;
  hint?: ReactNode;
  /** Several controls share the label: drawn as a field set with the label as its legend. */
  group?: boolean;
  className?: string;
  /** Drawn between the label and the control (chips of what was added, for instance). */
  above?: ReactNode;
  /** A refusal of what was typed, under the control. */
  error?: ReactNode;
}

type Labelled = { id?: string; 'aria-describedby'?: string };

/** A labelled control with an optional hint under it. */
export function SettingsField({ label, children, hint, group = false, className, above, error }: SettingsFieldProps) {
  const id = useId();
  const hintId = `${id}-hint`;
  const classes = ['settings-field', className ?? ''].filter(Boolean).join(' ');
  const hintLine = hint ? (
    <p id={hintId} className="settings-hint">
      {hint}
    </p>
  ) : null;
  if (group) {
    return (
      <fieldset className={classes} aria-describedby={hint ? hintId : undefined}>
        <legend className="settings-label">{label}</legend>
        {above}
        {children}
        {error && <ErrorLine>{error}</ErrorLine>}
        {hintLine}
      </fieldset>
    );
  }
  const control = isValidElement(children) ? (children as ReactElement<Labelled>) : null;
  const controlId = control?.props.id ?? id;
  return (
    <div className={classes}>
      <label htmlFor={controlId} className="settings-label">
        {label}
      </label>
      {above}
      {control ? cloneElement(control, { id: controlId, 'aria-describedby': hint ? hintId : control.props['aria-describedby'] }) : children}
      {error && <ErrorLine>{error}</ErrorLine>}
      {hintLine}
    </div>
  );
}
