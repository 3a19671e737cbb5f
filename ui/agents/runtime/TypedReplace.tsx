import { useId, type ReactNode } from 'react';

export const REPLACE_WORD = 'replace';

/** The word typed, trimmed and in any case, is the confirmation a key replacement asks for. */
export function isReplaceTyped(text: string): boolean {
  return text.trim().toLowerCase() === REPLACE_WORD;
}

export interface TypedReplaceProps {
  /** What the replacement does, before "Type replace to confirm." */
  lead: ReactNode;
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
}

/** The confirmation a key replacement asks for: the word replace, typed. */
export function TypedReplace({ lead, value, onChange, disabled = false }: TypedReplaceProps) {
  const id = useId();
  return (
    <div className="field typed-replace">
      <p id={`${id}-lead`} className="field-note">
        {lead} Type <strong>{REPLACE_WORD}</strong> to confirm.
      </p>
      <input
        id={id}
        className="field-input"
        aria-label="Type replace to confirm"
        aria-describedby={`${id}-lead`}
        placeholder={REPLACE_WORD}
        autoComplete="off"
        spellCheck={false}
        value={value}
        disabled={disabled}
        onChange={(event) => onChange(event.target.value)}
      />
    </div>
  );
}
