import { useState } from 'react';
import { SettingsField } from './Field';
import { onEnter } from './onEnter';

export interface EntryInputProps {
  label: string;
  placeholder: string;
  /** Adds the typed text; returns why it cannot be added, or null when it was. */
  onAdd: (text: string) => string | null;
}

/** A text input that adds what was typed on Enter or when it loses focus; a refusal stays under it until the text changes. */
export function EntryInput({ label, placeholder, onAdd }: EntryInputProps) {
  const [text, setText] = useState('');
  const [problem, setProblem] = useState('');

  function add() {
    if (text.trim() === '') return;
    const refused = onAdd(text);
    if (refused) setProblem(refused);
    else setText('');
  }

  return (
    <SettingsField label={label} error={problem}>
      <input
        className="field-input"
        spellCheck={false}
        autoComplete="off"
        placeholder={placeholder}
        value={text}
        aria-invalid={problem ? true : undefined}
        onChange={(event) => {
          setText(event.target.value);
          setProblem('');
        }}
        onBlur={add}
        onKeyDown={onEnter(add)}
      />
    </SettingsField>
  );
}
