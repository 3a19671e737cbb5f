import { useEffect, useRef, useState } from 'react';
import { api } from '../api';
import type { ClaudeInstallAnswer, ClaudeInstallInfo } from '../api/types';
import { openExternalUrl as openDefault } from '../frame/openExternalUrl';
import { isKeyAccount, type ProviderCheck } from './onboardingRules';
import type { ProviderCheckState } from './useProviderCheck';

export const LOGIN_FAILED = 'Login failed. Complete the browser flow and try again.';

const copyDefault = (text: string) => navigator.clipboard.writeText(text);

export type ClaudeSetupService = Pick<typeof api, 'claudeInstall' | 'getClaudeInstallInfo' | 'claudeLogin'>;

export interface ClaudeSetupProps {
  state: ProviderCheckState;
  onContinue: () => void;
  service?: ClaudeSetupService;
  openUrl?: (address: string) => Promise<boolean>;
  copyText?: (text: string) => Promise<void>;
}

/** Claude on this computer for the first run: install Claude Code when it is missing, then sign in. */
export function ClaudeSetup({ state, onContinue, service = api, openUrl = openDefault, copyText = copyDefault }: ClaudeSetupProps) {
  const { check, failed } = state;
  const missing = check?.claudeInstalled === false;
  return (
    <div className="onboarding-claude">
      <h2 className="onboarding-subheading">{missing ? 'Connect your model' : 'Sign in to Claude'}</h2>
      <p className="onboarding-text">
        {missing ? 'Quillmoor needs a model to run your agents.' : 'Quillmoor uses your Claude subscription to run agents.'}
      </p>
      {check && !failed && (missing ? (
        <InstallClaude state={state} service={service} openUrl={openUrl} copyText={copyText} />
      ) : (
        <ClaudeAccountState check={check} state={state} service={service} onContinue={onContinue} />
      ))}
    </div>
  );
}

function InstallClaude({ state, service, openUrl, copyText }: Omit<ClaudeSetupProps, 'onContinue'> & Required<Pick<ClaudeSetupProps, 'service' | 'openUrl' | 'copyText'>>) {
  const [info, setInfo] = useState<ClaudeInstallInfo | null>(null);
  const [installing, setInstalling] = useState(false);
  const [answer, setAnswer] = useState<ClaudeInstallAnswer | null>(null);
  const asked = useRef(false);

  // The manual command is fetched once, as soon as Claude Code is known to be missing.
  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    service.getClaudeInstallInfo().then(setInfo, () => {});
  }, [service]);

  async function install() {
    setInstalling(true);
    try {
      setAnswer(await service.claudeInstall());
    } catch (error) {
      setAnswer({ ok: false, installed: false, error: error instanceof Error ? error.message : String(error) });
    }
    await state.recheck();
    setInstalling(false);
  }

  return (
    <>
      <div className="onboarding-card">
        <div className="onboarding-card__title">
          <strong>Claude Code</strong>
          <span className="onboarding-tag">Claude runtime</span>
        </div>
        <p className="onboarding-text">Quillmoor runs your agents on Claude Code, using your Claude subscription.</p>
        {installing ? (
          <p className="onboarding-status" role="status">
            <span className="spinner" aria-hidden="true" /> Installing Claude Code… this can take up to a minute
          </p>
        ) : (
          <button type="button" className="button" onClick={() => void install()} autoFocus>
            Install Claude Code
          </button>
        )}
      </div>
      {answer && !installing && (
        <ManualInstall info={info} answer={answer} onRecheck={() => void state.recheck()} openUrl={openUrl} copyText={copyText} />
      )}
    </>
  );
}

interface ManualInstallProps {
  info: ClaudeInstallInfo | null;
  answer: ClaudeInstallAnswer;
  onRecheck: () => void;
  openUrl: (address: string) => Promise<boolean>;
  copyText: (text: string) => Promise<void>;
}

function ManualInstall({ info, answer, onRecheck, openUrl, copyText }: ManualInstallProps) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), 2000);
    return () => window.clearTimeout(timer);
  }, [copied]);
  const command = info?.command ?? '';
  const output = [answer.error, answer.output].filter(Boolean).join('\n');
  return (
    <div className="warning-box onboarding-manual" role="status">
      <p>Automatic install didn't complete. Run this command in a terminal, then re-check:</p>
      <div className="onboarding-command">
        <code>{command || '…'}</code>
        <button
          type="button"
          className="button button--small button--quiet"
          disabled={!command}
          onClick={() => copyText(command).then(() => setCopied(true), () => {})}
        >
          {copied ? 'Copied' : 'Copy'}
        </button>
      </div>
      {output && <pre className="onboarding-output" aria-label="Install output">{output}</pre>}
      <div className="onboarding-links">
        {info?.docsUrl && (
          <button type="button" className="button--link" onClick={() => void openUrl(info.docsUrl ?? '')}>
            View install docs
          </button>
        )}
        <button type="button" className="button--link" onClick={onRecheck}>
          Re-check
        </button>
      </div>
    </div>
  );
}

interface AccountStateProps {
  check: ProviderCheck;
  state: ProviderCheckState;
  service: ClaudeSetupService;
  onContinue: () => void;
}

function ClaudeAccountState({ check, state, service, onContinue }: AccountStateProps) {
  const [signingIn, setSigningIn] = useState(false);
  const [error, setError] = useState('');
  const account = check.claudeAuth;
  const signedIn = account?.loggedIn === true;

  async function signIn() {
    setSigningIn(true);
    setError('');
    try {
      const result = await service.claudeLogin();
      if (result.ok && result.auth) {
        state.setClaudeAuth(result.auth);
      } else {
        setError(result.error || LOGIN_FAILED);
        await state.recheck();
      }
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : LOGIN_FAILED);
      await state.recheck();
    } finally {
      setSigningIn(false);
    }
  }

  return (
    <div className="onboarding-account">
      {account && (
        <div className="onboarding-signed">
          <span className={`onboarding-dot-status${signedIn ? ' is-good' : ''}`} aria-hidden="true" />
          <div>
            <strong>{signedIn ? 'Signed in' : 'Not signed in'}</strong>
            {signedIn && account.emailAddress && <div className="onboarding-email">{account.emailAddress}</div>}
          </div>
        </div>
      )}
      {signedIn &&
        (isKeyAccount(account) ? (
          <p className="onboarding-note is-warning">
            ⚠ API key detected. You have a metered API key set. Quillmoor will run your agents on your{' '}
            <em>Claude subscription</em> by default — not the API key — so turns don't consume your API quota.
          </p>
        ) : (
          <p className="onboarding-note">
            ✓ Agents run on your <em>Claude subscription</em> by default, not a metered API key.
          </p>
        ))}
      {!signedIn && error && (
        <div className="error-box" role="alert">
          {error}
        </div>
      )}
      {!signedIn &&
        (signingIn ? (
          <p className="onboarding-status" role="status">
            <span className="spinner" aria-hidden="true" /> Waiting for browser login… (up to 2 min)
          </p>
        ) : (
          <button type="button" className="button" onClick={() => void signIn()} autoFocus>
            Sign in with Claude
          </button>
        ))}
      {signedIn && (
        <button type="button" className="button" onClick={onContinue} autoFocus>
          Continue
        </button>
      )}
    </div>
  );
}
