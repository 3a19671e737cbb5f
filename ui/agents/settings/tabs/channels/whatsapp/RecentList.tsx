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
