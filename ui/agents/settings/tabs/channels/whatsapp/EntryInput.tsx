import { useState } from 'react';
import { onEnter, SettingsField } from '../../../kit';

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

export interface RecentEntry {
  key: string;
  /** Shown first, in plain text (a group's subject). */
  title?: string;
  /** The id, in code style. */
  code: string;
  /** The Add button's accessible name. */
  addLabel: string;
  onAdd: () => void;
}

/** What the service turned away lately, each with "Add"; `empty` stands in while there is nothing to show. */
export function RecentList({ heading, entries, empty }: { heading: string; entries: readonly RecentEntry[]; empty: string }) {
  return (
    <div className="recent-list">
      <p className="settings-label">{heading}</p>
      {entries.length === 0 ? (
        <p className="settings-hint">{empty}</p>
      ) : (
        <ul aria-label={heading}>
          {entries.map((entry) => (
            <li key={entry.key}>
              {entry.title && <span>{entry.title}</span>}
              <code>{entry.code}</code>
              <button type="button" className="button button--small button--quiet" aria-label={entry.addLabel} onClick={entry.onAdd}>
                Add
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
