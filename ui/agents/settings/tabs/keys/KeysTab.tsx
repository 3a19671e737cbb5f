import { useId, useState } from 'react';
import { api } from '../../../../foundation/api';
import type { SecretEntry } from '../../../../foundation/api/types';
import { errorText } from '../../../../foundation/client/errors';
import { ConfirmDialog } from '../../../dialogs/ConfirmDialog';
import type { TabBodyProps } from '../../frame/types';
import { ErrorLine, SettingsField, SettingsSection, useBusyAction, useLoaded } from '../../kit';
import { addKeyProblem, deleteKeyBody, displayName, isManaged, kindBadge, listedKeys, MANAGED_NOTE } from './keyRules';
import './keys.css';

export type KeysService = Pick<typeof api, 'listSecrets' | 'setSecret' | 'deleteSecret'>;

/**
 * The shared keys agents use by name. A value lives only in its field until it is sent: it is never
 * shown again, written to storage or kept once the field closes.
 */
export function KeysTab({ service = api }: Partial<TabBodyProps> & { service?: KeysService }) {
  const loaded = useLoaded(() => service.listSecrets(), 'secrets');
  const [removed, setRemoved] = useState<ReadonlySet<string>>(new Set());
  const keys = listedKeys(loaded.value?.secrets ?? []).filter((entry) => !removed.has(entry.key));

  return (
    <div className="settings-stack">
      <p className="settings-note">
        They’re kept in a separate, private file, never in an agent’s tolve.yaml. Search keys are added in an agent’s Tools tab and show up here with a
        label.
      </p>
      {loaded.error !== undefined ? (
        <p className="error-box" role="alert">
          {errorText(loaded.error, 'Could not load the keys.')}
        </p>
      ) : !loaded.value ? (
        <p className="settings-note">Loading…</p>
      ) : keys.length === 0 ? (
        <p className="settings-note">No keys yet. Add one below, or add a search key from an agent’s Tools tab.</p>
      ) : (
        <ul className="key-cards">
          {keys.map((entry) => (
            <KeyCard key={entry.key} entry={entry} service={service} onDeleted={() => setRemoved((gone) => new Set(gone).add(entry.key))} />
          ))}
        </ul>
      )}
      <AddKeyForm listed={keys} service={service} onSaved={() => loaded.reload()} />
    </div>
  );
}

interface KeyCardProps {
  entry: SecretEntry;
  service: KeysService;
  onDeleted: () => void;
}

function KeyCard({ entry, service, onDeleted }: KeyCardProps) {
  const [isSet, setIsSet] = useState(entry.set !== false);
  const [editing, setEditing] = useState(false);
  const [value, setValue] = useState('');
  const [saved, setSaved] = useState(false);
  const [problem, setProblem] = useState('');
  const [confirming, setConfirming] = useState(false);
  const action = useBusyAction();
  const name = displayName(entry);
  const fieldId = useId();
  const open = !isManaged(entry) && (!isSet || editing);

  async function save() {
    setSaved(false);
    if (!value.trim()) {
      setProblem('Enter a value first.');
      return;
    }
    setProblem('');
    if (await action.run(() => service.setSecret(entry.key, value.trim()), 'Could not save the key.')) {
      setIsSet(true);
      setEditing(false);
      setValue('');
      setSaved(true);
    }
  }

  async function remove() {
    setConfirming(false);
    if (await action.run(() => service.deleteSecret(entry.key), 'Could not delete the key.')) onDeleted();
  }

  return (
    <li className="key-card" aria-label={name}>
      <div className="key-card-head">
        <span className="key-card-name">{name}</span>
        <span className="key-badge">{kindBadge(entry)}</span>
        <code className="key-card-key">{entry.key}</code>
        <span className={isSet ? 'key-badge is-set' : 'key-badge'}>{isSet ? 'set' : 'not set'}</span>
      </div>
      {isManaged(entry) ? (
        <p className="settings-hint">{MANAGED_NOTE}</p>
      ) : open ? (
        <div className="settings-inline">
          <label htmlFor={fieldId} className="visually-hidden">
            Value of {name}
          </label>
          <input
            id={fieldId}
            type="password"
            className="field-input key-value"
            placeholder="Paste key…"
            autoComplete="off"
            spellCheck={false}
            value={value}
            disabled={action.busy}
            onChange={(event) => setValue(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter' && !event.nativeEvent.isComposing) void save();
            }}
          />
          <button type="button" className="button button--small" disabled={action.busy} onClick={() => void save()}>
            {action.busy ? 'Saving…' : 'Save'}
          </button>
          {isSet && (
            <button
              type="button"
              className="button button--quiet button--small"
              disabled={action.busy}
              onClick={() => {
                setEditing(false);
                setValue('');
                setProblem('');
              }}
            >
              Cancel
            </button>
          )}
        </div>
      ) : (
        <div className="settings-inline">
          <span className="key-hidden-value">•••••••• (set)</span>
          <button
            type="button"
            className="button button--quiet button--small"
            disabled={action.busy}
            onClick={() => {
              setEditing(true);
              setSaved(false);
            }}
          >
            Replace
          </button>
          <button type="button" className="button button--quiet button--small" disabled={action.busy} onClick={() => setConfirming(true)}>
            {action.busy ? 'Deleting…' : 'Delete'}
          </button>
          {saved && <span className="save-status is-saved">Saved.</span>}
        </div>
      )}
      {(problem || action.error) && <ErrorLine>{problem || action.error}</ErrorLine>}
      {confirming && (
        <ConfirmDialog
          title={`Delete ${name}?`}
          body={deleteKeyBody(entry)}
          confirmLabel="Delete"
          danger
          onConfirm={() => void remove()}
          onCancel={() => setConfirming(false)}
        />
      )}
    </li>
  );
}

interface AddKeyFormProps {
  listed: readonly SecretEntry[];
  service: KeysService;
  onSaved: () => Promise<void>;
}

function AddKeyForm({ listed, service, onSaved }: AddKeyFormProps) {
  const [open, setOpen] = useState(false);
  const [name, setName] = useState('');
  const [value, setValue] = useState('');
  const [problem, setProblem] = useState('');
  const action = useBusyAction();
  const exists = listed.some((entry) => entry.key === name.trim());

  function close() {
    setOpen(false);
    setName('');
    setValue('');
    setProblem('');
    action.clearError();
  }

  async function save() {
    const found = addKeyProblem(name, value);
    setProblem(found ?? '');
    if (found) return;
    if (await action.run(() => service.setSecret(name.trim(), value.trim()), 'Could not save the key.')) {
      await onSaved();
      close();
    }
  }

  if (!open) {
    return (
      <div className="settings-stack">
        <div>
          <button type="button" className="button button--quiet" onClick={() => setOpen(true)}>
            + Add API Key
          </button>
        </div>
        <p className="settings-hint">
          Keys you add here let an agent call outside services. The agent uses each key by name and never sees the actual value. They’re kept in a
          separate, private file and never shown again after you save them.
        </p>
      </div>
    );
  }

  return (
    <SettingsSection heading="Add API Key">
      <SettingsField label="Name" hint="The name the agent uses. Letters, numbers, underscore, and dash only. No spaces.">
        <input
          className="field-input"
          placeholder="e.g. stripe_key"
          autoComplete="off"
          spellCheck={false}
          value={name}
          disabled={action.busy}
          onChange={(event) => setName(event.target.value)}
        />
      </SettingsField>
      <SettingsField label="Key">
        <input
          type="password"
          className="field-input"
          placeholder="Paste key…"
          autoComplete="off"
          spellCheck={false}
          value={value}
          disabled={action.busy}
          onChange={(event) => setValue(event.target.value)}
        />
      </SettingsField>
      {exists && <p className="settings-warning">A key named {name.trim()} already exists. Saving will replace it.</p>}
      {(problem || action.error) && <ErrorLine>{problem || action.error}</ErrorLine>}
      <div className="settings-inline">
        <button type="button" className="button" disabled={action.busy} onClick={() => void save()}>
          {action.busy ? 'Saving…' : 'Save'}
        </button>
        <button type="button" className="button button--quiet" disabled={action.busy} onClick={close}>
          Cancel
        </button>
      </div>
    </SettingsSection>
  );
}
