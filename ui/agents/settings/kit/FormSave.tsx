import type { FormRun } from './runners';
import { SaveStatus } from './SaveStatus';

export interface FormSaveProps {
  form: FormRun;
  onSave: () => void;
  /** The agent, so a change that needs a restart can offer one. */
  slug?: string;
  label?: string;
  /** Kept off until the form can be saved. */
  disabled?: boolean;
}

/** A form's "Save" button, disabled while it saves, and its save status line. */
export function FormSave({ form, onSave, slug, label = 'Save', disabled = false }: FormSaveProps) {
  return (
    <div className="form-save">
      <button type="button" className="button" disabled={form.saving || disabled} onClick={onSave}>
        {label}
      </button>
      <SaveStatus state={form} slug={slug} />
    </div>
  );
}
