import { useEffect, useId, useState } from 'react';
import { api } from '../../../foundation/api';
import type { ConfigError } from '../../../foundation/api/types';
import { configErrorText } from '../../../conversations/chat/startupTexts';
import { configSaves, type ConfigSaves } from '../config/configSaves';

export function configErrorCountText(count: number, name: string): string {
  return count === 1
    ? `1 setting in ${name}’s tolve.yaml was ignored.`
    : `${count} settings in ${name}’s tolve.yaml were ignored.`;
}

export interface ConfigErrorBannerProps {
  slug: string;
  name: string;
  service?: Pick<typeof api, 'getAgentConfigErrors'>;
  saves?: ConfigSaves;
}

/** The settings of the agent's file that the service ignored; asked again after each save for the agent. */
export function ConfigErrorBanner({ slug, name, service = api, saves = configSaves }: ConfigErrorBannerProps) {
  const [errors, setErrors] = useState<{ slug: string; list: ConfigError[] }>({ slug: '', list: [] });
  const [open, setOpen] = useState(false);
  const detailsId = useId();

  useEffect(() => {
    if (!slug) return undefined;
    let live = true;
    let ticket = 0;
    const load = () => {
      const mine = ++ticket;
      service.getAgentConfigErrors(slug).then(
        (answer) => {
          const list = Array.isArray(answer.config_errors) ? answer.config_errors.filter((entry) => typeof entry?.field === 'string') : [];
          if (live && mine === ticket) setErrors({ slug, list });
        },
        // The banner is a courtesy: when the list cannot be had, it says nothing.
        () => live && mine === ticket && setErrors({ slug, list: [] }),
      );
    };
    load();
    const stop = saves.onSaved((saved) => {
      if (saved === slug) load();
    });
    return () => {
      live = false;
      stop();
    };
  }, [slug, service, saves]);

  const list = errors.slug === slug ? errors.list : [];
  if (list.length === 0) return null;
  return (
    <div className="config-error-banner" role="status">
      <div className="config-error-summary">
        <span>{configErrorCountText(list.length, name)}</span>
        <button type="button" className="button--link" aria-expanded={open} aria-controls={detailsId} onClick={() => setOpen(!open)}>
          {open ? 'Hide details' : 'Show details'}
        </button>
      </div>
      {open && (
        <ul id={detailsId} className="config-error-details" tabIndex={0} aria-label="Ignored settings">
          {list.map((entry) => (
            <li key={entry.field}>
              <code>{entry.field}</code> — {configErrorText(entry)}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
