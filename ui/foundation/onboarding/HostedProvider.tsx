import { useEffect, useId, useState } from 'react';
import { CloudClaudeAccount } from '../../agents/runtime/CloudClaudeAccount';
import { KeyField } from '../../agents/runtime/KeyField';
import { OpenRouterAccount } from '../../agents/runtime/OpenRouterAccount';
import { failedAgentsText, useAgentNames } from '../../agents/runtime/providerReload';
import { isReplaceTyped, TypedReplace } from '../../agents/runtime/TypedReplace';
import { keyPlaceholder, keyProblem } from '../../agents/runtime/apiKeyForm';
import { api } from '../api';
import { ApiError, errorText } from '../client/errors';
import { useDeploymentStore } from '../frame/deploymentStore';
import { openExternalUrl as openDefault } from '../frame/openExternalUrl';

export const ANTHROPIC_KEYS_PAGE = 'https://console.anthropic.com/settings/keys';
const ANTHROPIC_KEY = 'ANTHROPIC_API_KEY';

export type KeyStepService = Pick<typeof api, 'setSecret' | 'verifyAuth'>;
type KeyVerdict = 'checking' | 'works' | 'unchecked' | 'invalid' | 'none';

async function verdictOf(service: KeyStepService): Promise<Exclude<KeyVerdict, 'checking'>> {
  try {
    const answer = await service.verifyAuth();
    if (answer.auth_state === 'ok') return 'works';
    if (answer.auth_state === 'api_key_invalid') return 'invalid';
    if (answer.auth_state === 'api_key_missing') return 'none';
  } catch {
    // Not knowing is the same as not checked.
  }
  return 'unchecked';
}

export interface KeyStepProps {
  /** The workspace's key is believed to work already. */
  keyWorks: boolean;
  onAccept: () => void;
  service?: KeyStepService;
  openUrl?: (address: string) => Promise<boolean>;
}

/** The workspace's Anthropic API key in the first run: checked when one is believed to work, else asked for. */
export function AnthropicKeyStep({ keyWorks, onAccept, service = api, openUrl = openDefault }: KeyStepProps) {
  const [verdict, setVerdict] = useState<KeyVerdict>(keyWorks ? 'checking' : 'none');
  const [replacing, setReplacing] = useState(false);
  const [savedHere, setSavedHere] = useState(false);
  const [key, setKey] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [saving, setSaving] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const [after, setAfter] = useState<'rejected' | 'unknown' | null>(null);

  useEffect(() => {
    if (!keyWorks) return;
    let live = true;
    void verdictOf(service).then((found) => live && setVerdict(found));
    return () => {
      live = false;
    };
  }, [keyWorks, service]);

  async function save() {
    if (saving) return;
    const why = keyProblem('anthropic', key);
    setProblem(why);
    if (why || (replacing && !isReplaceTyped(confirmation))) return;
    setSaving(true);
    setAfter(null);
    try {
      await service.setSecret(ANTHROPIC_KEY, key.trim());
    } catch (failure) {
      setProblem(`Couldn't save the key: ${errorText(failure, 'the workspace did not answer.')}`);
      setSaving(false);
      return;
    }
    setKey('');
    setSavedHere(true);
    const found = await verdictOf(service);
    setSaving(false);
    if (found === 'works') onAccept();
    else setAfter(found === 'invalid' ? 'rejected' : 'unknown');
  }

  const heading = (
    <>
      <h2 className="onboarding-subheading">Add your Anthropic API key</h2>
      <p className="onboarding-text">All your agents run on this key; Anthropic bills you per token.</p>
    </>
  );
  if (verdict === 'checking') {
    return (
      <div className="onboarding-key">
        {heading}
        <p className="onboarding-status" role="status">
          <span className="spinner" aria-hidden="true" /> Checking your key with Anthropic…
        </p>
      </div>
    );
  }
  if ((verdict === 'works' || verdict === 'unchecked') && !replacing) {
    return (
      <div className="onboarding-key">
        {heading}
        <div className="onboarding-card">
          <div className="onboarding-signed">
            <span className={`onboarding-dot-status ${verdict === 'works' ? 'is-good' : 'is-warning'}`} aria-hidden="true" />
            <strong>{verdict === 'works' ? 'Your Anthropic API key is set and working.' : 'Your Anthropic API key is set.'}</strong>
          </div>
          {verdict === 'unchecked' && <p className="onboarding-text">We couldn't check it with Anthropic right now. You can continue and change it later in Settings.</p>}
          <div className="onboarding-actions">
            <button type="button" className="button" onClick={onAccept}>
              Continue
            </button>
            <button type="button" className="button button--quiet" onClick={() => setReplacing(true)}>
              Use a different key
            </button>
          </div>
        </div>
      </div>
    );
  }
  const saveBlocked = key.trim() === '' || saving || (replacing && !isReplaceTyped(confirmation));
  return (
    <div className="onboarding-key">
      {heading}
      {verdict === 'invalid' && !savedHere && <p className="error-box">Anthropic rejected the key saved in your workspace. Add a new one to continue.</p>}
      <KeyField label="Anthropic API key" value={key} onChange={setKey} onEnter={() => void save()} placeholder={keyPlaceholder('anthropic')} problem={problem} disabled={saving} autoFocus />
      {replacing && <TypedReplace lead="This replaces the key all your agents run on." value={confirmation} onChange={setConfirmation} disabled={saving} />}
      {after === 'rejected' && (
        <div className="error-box" role="alert">
          Anthropic rejected this key. Check that you copied all of it, then save it again.
        </div>
      )}
      {after === 'unknown' && (
        <div className="warning-box" role="status">
          <p>We couldn't check the key with Anthropic right now. It's saved, so you can continue and change it later in Settings.</p>
          <button type="button" className="button" onClick={onAccept}>
            Continue anyway
          </button>
        </div>
      )}
      <div className="onboarding-actions">
        <button type="button" className="button" disabled={saveBlocked} onClick={() => void save()}>
          {saving ? 'Saving…' : 'Save'}
        </button>
        <button type="button" className="button--link" onClick={() => void openUrl(ANTHROPIC_KEYS_PAGE)}>
          Get an API key
        </button>
        {replacing && !savedHere && (
          <button
            type="button"
            className="button--link"
            onClick={() => {
              setReplacing(false);
              setKey('');
              setConfirmation('');
              setProblem(null);
            }}
          >
            Keep my current key
          </button>
        )}
      </div>
    </div>
  );
}

type Billing = 'subscription' | 'api_key' | 'openrouter';
const BILLINGS: ReadonlyArray<{ id: Billing; label: string }> = [
  { id: 'subscription', label: 'Claude subscription' },
  { id: 'api_key', label: 'Anthropic API key' },
  { id: 'openrouter', label: 'OpenRouter' },
];

export interface BillingChoiceProps {
  keyWorks: boolean;
  onAccept: () => void;
  service?: Pick<typeof api, 'selectCloudBilling'>;
}

/** How a hosted workspace's agents are billed, chosen in the first run. */
export function BillingChoice({ keyWorks, onAccept, service = api }: BillingChoiceProps) {
  const authMode = useDeploymentStore((state) => state.authMode);
  const [choice, setChoice] = useState<Billing>(() => (useDeploymentStore.getState().authMode === 'openrouter' ? 'openrouter' : 'subscription'));
  const [error, setError] = useState('');
  const names = useAgentNames();
  const groupId = useId();

  async function selectApiKey() {
    setError('');
    try {
      const answer = await service.selectCloudBilling('api_key');
      useDeploymentStore.getState().update({ auth_mode: 'api_key' });
      const failed = answer.reload?.failed ?? [];
      if (failed.length > 0) setError(failedAgentsText(failed, names, 'Try Continue again.'));
      else onAccept();
    } catch (failure) {
      setError(failure instanceof ApiError && failure.detail ? failure.detail : 'Could not select API-key billing. Try again.');
    }
  }

  return (
    <div className="onboarding-billing">
      <h2 className="onboarding-subheading">Connect your model provider</h2>
      <fieldset className="onboarding-choices" aria-labelledby={groupId}>
        <legend id={groupId}>Choose how your agents run</legend>
        {BILLINGS.map((billing) => (
          <label key={billing.id} className="onboarding-choice">
            <input type="radio" name="billing" value={billing.id} checked={choice === billing.id} onChange={() => setChoice(billing.id)} /> {billing.label}
          </label>
        ))}
      </fieldset>
      {choice === 'openrouter' && <OpenRouterAccount setup onReady={onAccept} />}
      {choice === 'subscription' && <CloudClaudeAccount onReady={onAccept} />}
      {choice === 'api_key' && (
        <>
          <p className="onboarding-text">API-key billing applies to all agents and is charged per token.</p>
          {error && (
            <div className="error-box" role="alert">
              {error}
            </div>
          )}
          <AnthropicKeyStep keyWorks={keyWorks && authMode === 'api_key'} onAccept={() => void selectApiKey()} />
        </>
      )}
    </div>
  );
}
