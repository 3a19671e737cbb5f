import { useState } from 'react';
import { api } from '../../../../foundation/api';
import type { SecretEntry, WebSearchSettings } from '../../../../foundation/api/types';
import { errorText } from '../../../../foundation/client/errors';
import { ErrorLine, SaveStatus, saveOutcome, SettingsField, SettingsSection, SwitchRow, useActionRun, useFormFields } from '../../kit';
import { moveKey, providerLabel, reusableSearchKeys, SEARCH_PROVIDERS, searchKeyProblem } from './toolsRules';

export interface WebAccessProps {
  slug: string;
  engine: string;
  record: WebSearchSettings;
  agentSecrets: SecretEntry[];
  sharedSecrets: SecretEntry[];
  /** Reads the record and both key lists again. */
  reload: () => Promise<void>;
  service?: Pick<typeof api, 'setWebSearch' | 'setSecret'>;
}

function AddSearchKey({ order, shared, onSave, onClose }: { order: string[]; shared: SecretEntry[]; onSave: (name: string, value: string, provider: string) => Promise<string | null>; onClose: () => void }) {
  const { fields, edit, setFields } = useFormFields(() => ({ name: '', provider: 'brave', value: '' }));
  const [saving, setSaving] = useState(false);
  const [problem, setProblem] = useState('');
  const existing = shared.some((entry) => entry.key === fields.name.trim());
  async function save() {
    const refusal = searchKeyProblem(fields.name, fields.value, order);
    if (refusal) return setProblem(refusal);
    setSaving(true);
    const failure = await onSave(fields.name.trim(), fields.value, fields.provider);
    setSaving(false);
    setProblem(failure ?? '');
    // The key's value never stays in the page once it is saved.
    setFields((current) => ({ ...current, value: '' }));
  }
  return (
    <form
      className="settings-subform"
      aria-label="Add search key"
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
    >
      <p className="settings-label">Add search key</p>
      <SettingsField label="Name" hint="The name the agent uses. Letters, numbers, underscore, and dash only. No spaces.">
        <input className="field-input" placeholder="e.g. brave_main" value={fields.name} autoComplete="off" onChange={(event) => edit({ name: event.target.value })} />
      </SettingsField>
      <SettingsField label="Provider">
        <select className="field-input field-input--short" value={fields.provider} onChange={(event) => edit({ provider: event.target.value })}>
          {SEARCH_PROVIDERS.map((provider) => (
            <option key={provider.value} value={provider.value}>
              {provider.label}
            </option>
          ))}
        </select>
      </SettingsField>
      <SettingsField label="Key">
        <input className="field-input" type="password" placeholder="Paste key…" autoComplete="off" value={fields.value} onChange={(event) => edit({ value: event.target.value })} />
      </SettingsField>
      {existing && <p className="settings-warning">A shared key named {fields.name.trim()} already exists. Saving will replace it and change its provider.</p>}
      {problem && <ErrorLine>{problem}</ErrorLine>}
      <div className="settings-inline">
        <button type="submit" className="button" disabled={saving}>
          {saving ? 'Saving…' : 'Save'}
        </button>
        <button type="button" className="button button--quiet" onClick={onClose}>
          Cancel
        </button>
      </div>
    </form>
  );
}

/** Web access and the agent's search keys, tried top to bottom. */
export function WebAccessSection({ slug, engine, record, agentSecrets, sharedSecrets, reload, service = api }: WebAccessProps) {
  const run = useActionRun();
  const [shown, setShown] = useState<{ enabled: boolean; order: string[] } | null>(null);
  const [adding, setAdding] = useState(false);
  const enabled = shown?.enabled ?? record.enabled ?? true;
  const order = shown?.order ?? record.key_order ?? [];
  const codex = engine === 'codex';

  async function send(changes: WebSearchSettings, next: { enabled: boolean; order: string[] }) {
    if (run.saving) return;
    setShown(next);
    const answer = await run.run(() => service.setWebSearch(slug, changes), saveOutcome);
    if (answer) await reload();
    setShown(null);
  }

  const setOrder = (next: string[]) => void send({ key_order: next }, { enabled, order: next });

  async function addKey(name: string, value: string, provider: string): Promise<string | null> {
    try {
      await service.setSecret(name, value, provider);
    } catch (failure) {
      return errorText(failure);
    }
    try {
      await service.setWebSearch(slug, { key_order: [...order, name] });
    } catch (failure) {
      await reload();
      return errorText(failure);
    }
    await reload();
    setAdding(false);
    return null;
  }

  const secretOf = (key: string) => agentSecrets.find((entry) => entry.key === key);
  const reusable = reusableSearchKeys(sharedSecrets, order);

  return (
    <SettingsSection
      heading="Web access"
      description="Lets this agent search the web and read web pages. It needs no key. A Brave or Exa key is optional: with one, the agent also searches through that provider. An agent on the ChatGPT runtime has no web tools of its own, so it searches only with a key."
    >
      <SwitchRow
        label="Web access"
        hint="On: the agent can search the web and read pages. Off: it can do neither."
        checked={enabled}
        disabled={run.saving}
        onChange={(on) => void send({ enabled: on }, { enabled: on, order })}
      />
      <div className="settings-field">
        <p className="settings-label">
          Search keys for this agent{codex ? '' : ' (optional)'}
        </p>
        <p className="settings-hint">Keys are shared across agents, so you can add a new one here or reuse one another agent made.</p>
        {order.length === 0 ? (
          <p className="settings-note">
            {codex
              ? 'No search keys. On the ChatGPT engine the agent can’t search the web without one: add a Brave or Exa key below.'
              : 'No search keys, and none needed: the agent searches without one.'}{' '}
            {!adding && (
              <button type="button" className="button--link" onClick={() => setAdding(true)}>
                {codex ? 'Add a Brave or Exa key' : 'Add a Brave or Exa key (optional)'}
              </button>
            )}
          </p>
        ) : (
          <>
            <ol className="search-key-list" aria-label="Search keys">
              {order.map((key, index) => {
                const secret = secretOf(key);
                return (
                  <li key={key} className="search-key">
                    <span className="search-key-number">{index + 1}</span>
                    <code>{key}</code>
                    {secret?.set ? (
                      secret.provider && <span className="posture-badge is-recommended">{providerLabel(secret.provider)}</span>
                    ) : (
                      <span className="settings-warning">missing, remove it</span>
                    )}
                    <span className="people-row-actions">
                      {order.length > 1 && (
                        <>
                          <button type="button" className="button button--quiet button--small" aria-label={`Move ${key} up`} title="Move up" disabled={run.saving || index === 0} onClick={() => setOrder(moveKey(order, index, -1))}>
                            ↑
                          </button>
                          <button
                            type="button"
                            className="button button--quiet button--small"
                            aria-label={`Move ${key} down`}
                            title="Move down"
                            disabled={run.saving || index === order.length - 1}
                            onClick={() => setOrder(moveKey(order, index, 1))}
                          >
                            ↓
                          </button>
                        </>
                      )}
                      <button
                        type="button"
                        className="button button--quiet button--small"
                        aria-label={`Remove ${key}`}
                        title="Remove from this agent. The shared key is kept."
                        disabled={run.saving}
                        onClick={() => setOrder(order.filter((k) => k !== key))}
                      >
                        ✕
                      </button>
                    </span>
                  </li>
                );
              })}
            </ol>
            {order.length > 1 && <p className="settings-hint">The agent tries these top to bottom and uses the first one that returns results.</p>}
          </>
        )}
      </div>
      {adding ? (
        <AddSearchKey order={order} shared={sharedSecrets} onSave={addKey} onClose={() => setAdding(false)} />
      ) : (
        <div className="settings-inline">
          <button type="button" className="button button--quiet" onClick={() => setAdding(true)}>
            + Add search key
          </button>
          {reusable.length > 0 && (
            <select
              className="field-input field-input--short"
              aria-label="Use an existing key…"
              title="Add a search key another agent already made"
              value=""
              disabled={run.saving}
              onChange={(event) => event.target.value && setOrder([...order, event.target.value])}
            >
              <option value="">Use an existing key…</option>
              {reusable.map((entry) => (
                <option key={entry.key} value={entry.key}>
                  {entry.key} ({providerLabel(entry.provider)})
                </option>
              ))}
            </select>
          )}
        </div>
      )}
      <SaveStatus state={run} slug={slug} />
    </SettingsSection>
  );
}
