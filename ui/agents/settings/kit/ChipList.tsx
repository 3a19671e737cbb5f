import type { ReactNode } from 'react';

export interface ChipListProps {
  /** What the list is, for screen readers ("Allowed people"). */
  label: string;
  items: readonly string[];
  onRemove: (item: string) => void;
  /** More controls inside a chip, before its "×". */
  extra?: (item: string) => ReactNode;
  disabled?: boolean;
}

/** Entries shown as chips, each taken away with its "×". Nothing is drawn for an empty list. */
export function ChipList({ label, items, onRemove, extra, disabled = false }: ChipListProps) {
  if (items.length === 0) return null;
  return (
    <ul className="chip-list" aria-label={label}>
      {items.map((item) => (
        <li key={item} className="chip">
          <span className="chip-text">{item}</span>
          {extra?.(item)}
          <button type="button" className="chip-remove" aria-label={`Remove ${item}`} disabled={disabled} onClick={() => onRemove(item)}>
            ×
          </button>
        </li>
      ))}
    </ul>
  );
}
