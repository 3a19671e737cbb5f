import type { ReactNode } from 'react';

/** A failure shown next to the control that caused it, read out as soon as it appears. */
export function ErrorLine({ children }: { children: ReactNode }) {
  return (
    <p className="settings-error" role="alert">
      {children}
    </p>
  );
}
