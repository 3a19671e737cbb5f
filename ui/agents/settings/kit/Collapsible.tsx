import type { ReactNode } from 'react';

export interface CollapsibleProps {
  summary: ReactNode;
  children: ReactNode;
  className?: string;
}

/** A part of a section that starts folded away ("Advanced"), opened by its summary line. */
export function Collapsible({ summary, children, className }: CollapsibleProps) {
  return (
    <details className={['settings-collapsible', className ?? ''].filter(Boolean).join(' ')}>
      <summary className="settings-collapsible-summary">{summary}</summary>
      <div className="settings-collapsible-body">{children}</div>
    </details>
  );
}
