import { useId, useMemo, useState } from 'react';
import type { OpenRouterModel } from '../../foundation/api/types';
import { eligibleModels, modelNote, pickerChoices } from './openRouterChoices';
import './accounts.css';

export interface OpenRouterModelSelectProps {
  label: string;
  catalogue: readonly OpenRouterModel[];
  /** The chosen model id; empty for none. */
  value: string;
  onChange: (id: string) => void;
  /** Only models that can call tools and hold a useful context. */
  toolsOnly?: boolean;
  /** The empty choice stands for inheriting, with `inheritLabel` as its text. */
  inherit?: boolean;
  inheritLabel?: string;
  disabled?: boolean;
}

/**
 * An OpenRouter model picker: a search over the catalogue's names and ids narrows a select of a
 * few hundred models, and the chosen model's context and price show under it.
 */
export function OpenRouterModelSelect({
  label,
  catalogue,
  value,
  onChange,
  toolsOnly = false,
  inherit = false,
  inheritLabel = 'Same as conversation model',
  disabled = false,
}: OpenRouterModelSelectProps) {
  const id = useId();
  const [search, setSearch] = useState('');
  const candidates = useMemo(() => eligibleModels(catalogue, toolsOnly), [catalogue, toolsOnly]);
  const choices = useMemo(
    () => pickerChoices(candidates, value, search, inherit ? inheritLabel : 'Choose a model'),
    [candidates, value, search, inherit, inheritLabel],
  );
  const note = value ? modelNote(candidates, value) : null;
  const searching = search.trim() !== '';
  return (
    <div className="field openrouter-select">
      <label htmlFor={id} className="field-label">
        {label}
      </label>
      <input
        id={`${id}-search`}
        className="field-input openrouter-search"
        type="search"
        aria-label={`Search ${label.toLowerCase()}s`}
        aria-controls={id}
        placeholder="Name or provider/model"
        autoComplete="off"
        spellCheck={false}
        value={search}
        disabled={disabled}
        onChange={(event) => setSearch(event.target.value)}
      />
      <select id={id} className="field-input" value={value} disabled={disabled} onChange={(event) => onChange(event.target.value)}>
        {choices.options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
      {searching && (
        <p className="field-note" aria-live="polite">
          {choices.matching === 0 ? `No model matches “${search.trim()}”.` : `${choices.matching} of ${candidates.length} models ${choices.matching === 1 ? "matches" : "match"}.`}
        </p>
      )}
      {note && <p className="field-note">{note}</p>}
    </div>
  );
}
