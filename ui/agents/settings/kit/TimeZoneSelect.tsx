import { useId } from 'react';
import { currentTimeZone } from '../../../foundation/connection/helpers';

export const DEFAULT_TIME_ZONE = 'America/Mexico_City';

function platformZones(): readonly string[] {
  try {
    const list = (Intl as { supportedValuesOf?: (key: string) => string[] }).supportedValuesOf?.('timeZone');
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

// The platform's list is read once; it does not change while the page lives.
const PLATFORM_ZONES = platformZones();

/** The choices: the current value first when the list lacks it, the default zone last when missing. */
export function timeZoneChoices(value: string, zones: readonly string[] = PLATFORM_ZONES): string[] {
  const choices = [...zones];
  if (value && !choices.includes(value)) choices.unshift(value);
  if (!choices.includes(DEFAULT_TIME_ZONE)) choices.push(DEFAULT_TIME_ZONE);
  return choices;
}

export interface TimeZoneSelectProps {
  label?: string;
  value: string;
  onChange: (zone: string) => void;
  disabled?: boolean;
}

export function TimeZoneSelect({ label = 'Time zone', value, onChange, disabled = false }: TimeZoneSelectProps) {
  const id = useId();
  const own = currentTimeZone();
  return (
    <div className="settings-field">
      <label htmlFor={id} className="settings-label">
        {label}
      </label>
      <select id={id} className="field-input" value={value} disabled={disabled} onChange={(event) => onChange(event.target.value)}>
        {timeZoneChoices(value).map((zone) => (
          <option key={zone} value={zone}>
            {zone}
          </option>
        ))}
      </select>
      {own !== value && (
        <button type="button" className="button--link settings-inline-action" disabled={disabled} onClick={() => onChange(own)}>
          Use my time zone ({own})
        </button>
      )}
    </div>
  );
}
