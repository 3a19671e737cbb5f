import { ChipList, onEnter, SettingsField } from '../../kit';

export interface IdListFieldProps {
  label: string;
  placeholder: string;
  hint: string;
  /** What the chips are, for screen readers. */
  chipsLabel: string;
  ids: readonly string[];
  draft: string;
  error: string;
  onDraft: (text: string) => void;
  onAdd: () => void;
  onRemove: (id: string) => void;
  disabled?: boolean;
}

/** A list of Telegram ids as chips, and an input that adds the typed id on Enter. */
export function IdListField({ label, placeholder, hint, chipsLabel, ids, draft, error, onDraft, onAdd, onRemove, disabled = false }: IdListFieldProps) {
  return (
    <SettingsField label={label} hint={hint} error={error} above={<ChipList label={chipsLabel} items={ids} onRemove={onRemove} disabled={disabled} />}>
      <input
        className="field-input field-input--id"
        inputMode="numeric"
        spellCheck={false}
        autoComplete="off"
        placeholder={placeholder}
        value={draft}
        disabled={disabled}
        aria-invalid={error ? true : undefined}
        onChange={(event) => onDraft(event.target.value)}
        onKeyDown={onEnter(onAdd)}
      />
    </SettingsField>
  );
}
