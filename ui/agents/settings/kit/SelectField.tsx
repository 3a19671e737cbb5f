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
  /** Kept off while another write of its group runs. */
  disabled?: boolean;
  /** Leave the save status line to the group the field belongs to. */
  status?: boolean;
}

/** A drop-down bound to one document setting: disabled while its own save runs, with its status line. */
export function SelectField({ label, hint, setting, options, onChoose, slug, disabled = false, status = true }: SelectFieldProps) {
  return (
    <div className="settings-setting">
      <SettingsField label={label} hint={hint}>
        <select className="field-input" value={setting.value} disabled={setting.saving || disabled} onChange={(event) => onChoose(event.target.value)}>
          {options.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
      </SettingsField>
      {status && <SaveStatus state={setting} slug={slug} />}
    </div>
  );
}
