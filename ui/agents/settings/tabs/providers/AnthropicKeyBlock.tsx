import { useState } from 'react';
import { api } from '../../../../foundation/api';
import { errorText } from '../../../../foundation/client/errors';
import { useDeploymentStore } from '../../../../foundation/frame/deploymentStore';
import { ConfirmDialog } from '../../../dialogs/ConfirmDialog';
import { keyPlaceholder, keyProblem } from '../../../runtime/apiKeyForm';
import { KeyField } from '../../../runtime/KeyField';
import { isReplaceTyped, REPLACE_WORD, TypedReplace } from '../../../runtime/TypedReplace';
import { ErrorLine, SettingsSection, useLoaded } from '../../kit';
import { anthropicKeyTexts, ANTHROPIC_KEY } from './anthropicKeyTexts';

export type AnthropicKeyService = Pick<typeof api, 'listSecrets' | 'setSecret' | 'deleteSecret' | 'verifyAuth'>;

type Outcome = { kind: 'done' | 'warning' | 'error'; text: string } | null;

export interface AnthropicKeyBlockProps {
  /** The hosted workspace's form: the key is checked when saved and can be replaced. */
  hosted?: boolean;
  service?: AnthropicKeyService;
}

/**
 * The account-wide Anthropic API key: a backup for a Claude subscription on this computer, the key
 * a hosted workspace bills, or the key kept for going back from OpenRouter. The value is sent once
 * and never shown again; only whether one is saved.
 */
export function AnthropicKeyBlock({ hosted = false, service = api }: AnthropicKeyBlockProps) {
  const authMode = useDeploymentStore((state) => state.authMode);
  const texts = anthropicKeyTexts(hosted, authMode);
  const secrets = useLoaded(() => service.listSecrets(), 'secrets');
  const [saved, setSaved] = useState<boolean | null>(null);
  const [key, setKey] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const [replacing, setReplacing] = useState(false);
  const [confirmation, setConfirmation] = useState('');
  const [saving, setSaving] = useState(false);
  const [clearing, setClearing] = useState(false);
  const [askClear, setAskClear] = useState(false);
  const [outcome, setOutcome] = useState<Outcome>(null);

  const listed = secrets.value?.secrets?.some((secret) => secret.key === ANTHROPIC_KEY && secret.set !== false) ?? null;
  const isSet = saved ?? listed;
  const loaded = isSet !== null;

  function closeReplace() {
    setReplacing(false);
    setKey('');
    setConfirmation('');
    setProblem(null);
  }

  async function save() {
    if (saving) return;
    const why = keyProblem('anthropic', key) ?? (replacing && !isReplaceTyped(confirmation) ? `Type ${REPLACE_WORD} to confirm.` : null);
    setProblem(why);
    setOutcome(null);
    if (why) return;
    setSaving(true);
    try {
      await service.setSecret(ANTHROPIC_KEY, key.trim());
      closeReplace();
      setSaved(true);
      if (authMode === 'openrouter') setOutcome({ kind: 'done', text: 'Saved for restoring your previous provider. The key will be checked when you restore.' });
      else if (hosted) setOutcome(await checkKey(service));
      else setOutcome({ kind: 'done', text: 'Saved.' });
    } catch (failure) {
      setOutcome({ kind: 'error', text: errorText(failure, 'Could not save the key. Try again.') });
    } finally {
      setSaving(false);
    }
  }

  async function clear() {
    setAskClear(false);
    setClearing(true);
    setOutcome(null);
    try {
      await service.deleteSecret(ANTHROPIC_KEY);
      setSaved(false);
      setOutcome({ kind: 'done', text: 'Cleared.' });
    } catch (failure) {
      setOutcome({ kind: 'error', text: errorText(failure, 'Could not clear the key. Try again.') });
    } finally {
      setClearing(false);
    }
  }

  const badge = (
    <span className={`key-badge${isSet ? ' is-set' : ''}`}>{isSet ? 'set' : 'not set'}</span>
  );

  return (
    <SettingsSection heading={texts.title} description={texts.description} className="anthropic-key">
      {loaded && <p className="key-state">{badge}</p>}
      {secrets.error !== undefined && <ErrorLine>{errorText(secrets.error, 'Could not read your saved keys.')}</ErrorLine>}
      {isSet && !replacing ? (
        <div className="key-saved">
          <span aria-label="Saved key, hidden">••••••••</span> <span className="key-set-note">(set)</span>
          <div className="account-actions">
            {hosted && (
              <button type="button" className="button button--quiet button--small" onClick={() => setReplacing(true)}>
                Replace
              </button>
            )}
            <button type="button" className="button button--quiet button--small" disabled={clearing} onClick={() => setAskClear(true)}>
              {clearing ? 'Clearing…' : 'Clear'}
            </button>
          </div>
        </div>
      ) : (
        <form
          className="key-form"
          onSubmit={(event) => {
            event.preventDefault();
            void save();
          }}
        >
          <KeyField
            label={texts.title}
            value={key}
            onChange={(value) => {
              setKey(value);
              setProblem(null);
            }}
            placeholder={keyPlaceholder('anthropic')}
            problem={problem}
            disabled={!loaded || saving}
          />
          {replacing && (
            <TypedReplace
              lead={authMode === 'openrouter' ? 'This replaces your saved Anthropic key.' : 'This replaces the key all your agents run on.'}
              value={confirmation}
              onChange={setConfirmation}
              disabled={saving}
            />
          )}
          <div className="account-actions">
            <button type="submit" className="button" disabled={!loaded || saving}>
              {saving ? 'Saving…' : 'Save'}
            </button>
            {replacing && (
              <button type="button" className="button button--quiet" disabled={saving} onClick={closeReplace}>
                Keep my current key
              </button>
            )}
          </div>
        </form>
      )}
      {outcome && (
        <p className={`key-outcome is-${outcome.kind}`} role={outcome.kind === 'error' ? 'alert' : 'status'}>
          {outcome.text}
        </p>
      )}
      {askClear && (
        <ConfirmDialog
          title={texts.clearTitle}
          body={texts.clearBody}
          confirmLabel="Remove key"
          danger
          typedConfirm={hosted ? REPLACE_WORD : undefined}
          onCancel={() => setAskClear(false)}
          onConfirm={() => void clear()}
        />
      )}
    </SettingsSection>
  );
}

/** A hosted workspace checks a new key with Anthropic; only an answer that really asked counts. */
async function checkKey(service: AnthropicKeyService): Promise<Outcome> {
  const unchecked: Outcome = { kind: 'warning', text: 'Saved, but we couldn’t check the key with Anthropic right now.' };
  try {
    const answer = await service.verifyAuth();
    if (answer.checked !== true) return unchecked;
    if (answer.auth_state === 'ok') return { kind: 'done', text: 'Saved. Anthropic accepted this key.' };
    if (answer.auth_state === 'api_key_invalid') return { kind: 'error', text: 'Anthropic rejected this key. Clear it and paste a new one.' };
    return unchecked;
  } catch {
    return unchecked;
  }
}
