import { useState } from 'react';
import { api } from '../../../../foundation/api';
import type { PromptSection } from '../../../../foundation/api/types';
import { errorText, isNotFoundError } from '../../../../foundation/client/errors';
import type { TabBodyProps } from '../../frame/types';
import { ErrorLine, useBusyAction, useLoaded } from '../../kit';
import './prompt.css';

export type PromptService = Pick<typeof api, 'getPromptSections' | 'setPromptSection'>;

export function sectionBadge(section: PromptSection): 'overridden' | 'disabled' | 'default' {
  if (section.is_overridden) return section.has_content_override ? 'overridden' : 'disabled';
  return 'default';
}

/** The override editor's height: the text's lines and one more, from 4 to 20 rows. */
export function editorRows(text: string): number {
  return Math.min(20, Math.max(4, text.split('\n').length + 1));
}

/** Every section of the agent's system prompt: its live text, and disabling, overriding or resetting it. */
export function PromptSectionsTab({ slug, service = api }: TabBodyProps & { service?: PromptService }) {
  const loaded = useLoaded(() => service.getPromptSections(slug), slug);
  if (loaded.error) return <ErrorLine>{isNotFoundError(loaded.error) ? `No agent named '${slug}'.` : errorText(loaded.error)}</ErrorLine>;
  if (!loaded.value) return <p className="settings-note">Loading…</p>;
  const live = loaded.value.rendered !== false;
  return (
    <div className="settings-stack">
      <p className="settings-note">
        Every section in prompt order. View what actually lands in the prompt, and disable, override, or reset any section. Changes are stored in the
        agent’s tolve.yaml.
      </p>
      {!live && <p className="settings-warning">Live preview available when the agent is running. You can still disable, override, or reset sections below.</p>}
      <ul className="prompt-sections">
        {(loaded.value.sections ?? []).map((section) => (
          <SectionRow key={section.key} section={section} live={live} slug={slug} service={service} reload={loaded.reload} />
        ))}
      </ul>
    </div>
  );
}

interface SectionRowProps {
  section: PromptSection;
  live: boolean;
  slug: string;
  service: PromptService;
  reload: () => Promise<void>;
}

function SectionRow({ section, live, slug, service, reload }: SectionRowProps) {
  const [open, setOpen] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);
  const action = useBusyAction();
  const badge = sectionBadge(section);
  const enabled = section.enabled !== false;
  const label = section.label || section.key;
  const text = section.rendered_text ?? '';

  async function change(on: boolean, content: string, then?: () => void) {
    if (await action.run(() => service.setPromptSection(slug, section.key, on, content))) {
      then?.();
      await reload();
    }
  }

  return (
    <li className="prompt-section">
      <div className="prompt-section-row">
        <button type="button" className="prompt-section-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
          <span className="prompt-chevron" aria-hidden="true">
            {open ? '▾' : '▸'}
          </span>
          <span className={enabled ? 'prompt-label' : 'prompt-label is-disabled'}>{label}</span>
          <code className="prompt-key">{section.key}</code>
          <span className={`prompt-badge is-${badge}`}>{badge}</span>
        </button>
        <div className="prompt-section-actions">
          {editing === null && (
            <button
              type="button"
              className="button button--quiet button--small"
              disabled={action.busy}
              onClick={() => {
                setEditing(text);
                setOpen(true);
              }}
            >
              Override
            </button>
          )}
          {section.is_overridden && (
            <button
              type="button"
              className="button button--quiet button--small"
              title="Remove the override and use the default builder"
              disabled={action.busy}
              onClick={() => void change(true, '')}
            >
              Reset
            </button>
          )}
          <input
            type="checkbox"
            checked={enabled}
            title="Enable / disable this section"
            aria-label={`${label} enabled`}
            disabled={action.busy}
            onChange={(event) => void change(event.target.checked, '')}
          />
        </div>
      </div>
      {open && editing === null && (
        <pre className="prompt-text">
          {!live ? 'Live text unavailable (agent not running).' : text || (enabled ? 'This section emits nothing right now.' : 'Disabled — nothing is emitted.')}
        </pre>
      )}
      {editing !== null && (
        <div className="prompt-editor">
          <textarea
            className="field-input prompt-override"
            rows={editorRows(editing)}
            placeholder="Verbatim replacement content, including the ## heading…"
            aria-label={`Override for ${label}`}
            value={editing}
            disabled={action.busy}
            onChange={(event) => setEditing(event.target.value)}
          />
          <p className="settings-hint">This content replaces the section verbatim (runtime gates bypassed). Save an empty override to reset to the default.</p>
          <div className="settings-inline">
            <button type="button" className="button button--small" disabled={action.busy} onClick={() => void change(true, editing, () => setEditing(null))}>
              {action.busy ? 'Saving…' : 'Save override'}
            </button>
            <button type="button" className="button button--quiet button--small" disabled={action.busy} onClick={() => setEditing(null)}>
              Cancel
            </button>
          </div>
        </div>
      )}
      {action.error && <ErrorLine>{action.error}</ErrorLine>}
    </li>
  );
}
