import { useId, type ReactNode } from 'react';

export interface RadioCardOption<T extends string> {
  value: T;
  label: string;
  hint?: ReactNode;
}

export interface RadioCardsProps<T extends string> {
  /** Names the group for assistive technology (the section heading usually shows it already). */
  legend: string;
  value: T;
  options: ReadonlyArray<RadioCardOption<T>>;
  /** Called with a newly chosen value only. */
  onChoose: (value: T) => void;
  disabled?: boolean;
  /** Side by side instead of one under the other. */
  row?: boolean;
}

/** One choice out of a few, each a bordered card with its label and an optional hint; the chosen one lit. */
export function RadioCards<T extends string>({ legend, value, options, onChoose, disabled = false, row = false }: RadioCardsProps<T>) {
  const name = useId();
  return (
    <fieldset className={`settings-radios${row ? ' is-row' : ''}`} disabled={disabled}>
      <legend className="visually-hidden">{legend}</legend>
      {options.map((option) => (
        <label key={option.value} className={`settings-radio-card${value === option.value ? ' is-on' : ''}`}>
          <input
            type="radio"
            name={name}
            value={option.value}
            checked={value === option.value}
            onChange={() => option.value !== value && onChoose(option.value)}
          />
          <span className="settings-radio-text">
            <span className="settings-radio-label">{option.label}</span>
            {option.hint && <span className="settings-hint">{option.hint}</span>}
          </span>
        </label>
      ))}
    </fieldset>
  );
}
