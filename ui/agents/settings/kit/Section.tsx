import { useId, type ReactNode } from 'react';

export interface SettingsSectionProps {
  heading: string;
  description?: ReactNode;
  children: ReactNode;
  className?: string;
}

/** A titled group of settings, labelled by its heading. */
export function SettingsSection({ heading, description, children, className }: SettingsSectionProps) {
  const headingId = useId();
  return (
    <section className={['settings-section', className ?? ''].filter(Boolean).join(' ')} aria-labelledby={headingId}>
      <h3 id={headingId} className="settings-section-heading">
        {heading}
      </h3>
      {description && <p className="settings-section-description">{description}</p>}
      <div className="settings-section-body">{children}</div>
    </section>
  );
}
