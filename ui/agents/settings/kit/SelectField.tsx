import type { ReactNode } from 'react';
import { SettingsField } from './Field';
import { SaveStatus } from './SaveStatus';
import type { DocSetting } from './useDocSetting';

export interface SelectFieldProps {
  label: string;
  hint?: ReactNode;
  setting: DocSetting<string>;
  options: ReadonlyArray<{ value: string; label: string }>;
  onChoose: (value: string) => void;
  slug: string;
}

/** A drop-down bound to one document setting: disabled while its own save runs, with its status line. */
export function SelectField({ label, hint, setting, options, onChoose, slug }: SelectFieldProps) {
  return (
    <div className="settings-setting">
      <SettingsField label={label} hint={hint}>
        <select className="field-input" value={setting.value} disabled={setting.saving} onChange={(event) => onChoose(event.target.value)}>
          {options.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
      </SettingsField>
      <SaveStatus state={setting} slug={slug} />
    </div>
  );
}
