import { useId, useMemo, useState } from 'react';
import type { OpenRouterModel } from '../../foundation/api/types';
import { routingBase } from './modelRules';
import { eligibleModels, modelNote, searchModels } from './openRouterChoices';

export interface OpenRouterModelSelectProps {
  label: string;
  catalogue: readonly OpenRouterModel[];
  value: string;
  onChange: (id: string) => void;
  /** Only models that can call tools and hold a useful context. */
  toolsOnly?: boolean;
  /** The empty choice stands for inheriting, with `inheritLabel` as its text. */
  inherit?: boolean;
  inheritLabel?: string;
  disabled?: boolean;
}

/** A searchable OpenRouter model picker with the chosen model's context and price under it. */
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
  const eligible = useMemo(() => eligibleModels(catalogue, toolsOnly), [catalogue, toolsOnly]);
  const listed = useMemo(() => searchModels(eligible, search, value), [eligible, search, value]);
  const known = eligible.some((entry) => entry.id === value);
  const base = value ? routingBase(value) : null;
  const extra = value && !known ? (base && eligible.some((entry) => entry.id === base) ? `${value} · routing variant` : value) : null;
  const note = value ? modelNote(catalogue, value) : null;
  return (
    <div className="settings-field openrouter-select">
      <label htmlFor={id} className="settings-label">
        {label}
      </label>
      <label htmlFor={`${id}-search`} className="visually-hidden">
        {`Search ${label.toLowerCase()}s`}
      </label>
      <input
        id={`${id}-search`}
        className="field-input openrouter-search"
        type="search"
        placeholder="Name or provider/model"
        value={search}
        disabled={disabled}
        onChange={(event) => setSearch(event.target.value)}
      />
      <select id={id} className="field-input" value={value} disabled={disabled} onChange={(event) => onChange(event.target.value)}>
        <option value="">{inherit ? inheritLabel : 'Choose a model'}</option>
        {extra && <option value={value}>{extra}</option>}
        {listed.map((entry) => (
          <option key={entry.id} value={entry.id}>
            {`${entry.name ?? entry.id} · ${entry.id}`}
          </option>
        ))}
      </select>
      {note && <p className="settings-hint">{note}</p>}
    </div>
  );
}
