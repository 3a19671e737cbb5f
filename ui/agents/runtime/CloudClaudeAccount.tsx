import { useEffect, useId, useRef, useState } from 'react';
import { api } from '../../foundation/api';
import type { CloudClaudeAccount as CloudAccount, ProviderReloadAnswer, SignInAttempt } from '../../foundation/api/types';
import { ApiError } from '../../foundation/client/errors';
import { useDeploymentStore } from '../../foundation/frame/deploymentStore';
import { ACCOUNT_POLL_MS } from './accountRules';
import { failedAgentsText, useAgentNames } from './providerReload';
import './accounts.css';

export type CloudClaudeService = Pick<
  typeof api,
  | 'getCloudClaudeAccount'
  | 'startCloudClaudeLogin'
  | 'submitCloudClaudeCode'
  | 'cancelCloudClaudeLogin'
  | 'selectCloudBilling'
  | 'logoutCloudClaude'
  | 'reloadCloudAuth'
>;

const SIGNING_IN = new Set(['starting', 'waiting', 'verifying']);
const MODE_NAMES: Record<string, string> = { subscription: 'Claude subscription', openrouter: 'OpenRouter', api_key: 'Anthropic API key' };
const STATUS: Record<string, string> = {
  starting: 'Starting Claude Code sign-in…',
  verifying: 'Claude Code is checking your sign-in…',
  waiting: 'Finish signing in with Anthropic, then paste the one-time code here. This attempt expires after five minutes.',
};

/** What a failed workspace action says. */
export function cloudActionError(failure: unknown): string {
  if (failure instanceof ApiError) return failure.detail || 'The workspace could not complete this action. Try again.';
  if (failure instanceof Error && failure.message) return failure.message;
  return 'Could not reach your workspace. Try again.';
}

export interface CloudClaudeAccountProps {
  /** Runs once the workspace bills the Claude subscription with every agent updated. */
  onReady?: () => void;
  service?: CloudClaudeService;
  pollMs?: number;
}

/**
 * The hosted workspace's own Claude Code sign-in: connecting the user's Claude plan inside the
 * workspace, and choosing which billing all agents use. The account is polled while shown.
 */
export function CloudClaudeAccount({ onReady, service = api, pollMs = ACCOUNT_POLL_MS }: CloudClaudeAccountProps) {
  const [account, setAccount] = useState<CloudAccount | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState<string[]>([]);
  const [code, setCode] = useState('');
  const names = useAgentNames();
  const codeId = useId();
  // Bumped by every action, so a poll that was out while one ran is dropped.
  const actions = useRef(0);
  const running = useRef(false);
  const ready = useRef(onReady);
  ready.current = onReady;

  useEffect(() => {
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    async function poll() {
      if (!running.current) {
        const round = actions.current;
        try {
          const next = await service.getCloudClaudeAccount();
          if (!stopped && round === actions.current && !running.current) {
            setAccount(next);
            if (next.auth_mode) useDeploymentStore.getState().update({ auth_mode: next.auth_mode });
          }
        } catch (failure) {
          if (!stopped && round === actions.current) setError(cloudActionError(failure));
        }
      }
      if (!stopped) timer = setTimeout(() => void poll(), pollMs);
    }
    void poll();
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [service, pollMs]);

  async function act<T>(operation: () => Promise<T>): Promise<T | null> {
    if (running.current) return null;
    running.current = true;
    actions.current += 1;
    setBusy(true);
    setError('');
    try {
      return await operation();
    } catch (failure) {
      setError(cloudActionError(failure));
      return null;
    } finally {
      running.current = false;
      setBusy(false);
    }
  }

  const attempt = account?.attempt ?? null;
  const attemptReady = attempt?.state === 'ready';
  const signingIn = SIGNING_IN.has(attempt?.state ?? '');
  const mode = account?.auth_mode ?? null;
  const replaceAttempt = (next: SignInAttempt) => setAccount((current) => (current ? { ...current, attempt: next } : current));

  function reloaded(answer: ProviderReloadAnswer): boolean {
    const left = answer.reload?.failed ?? [];
    setFailed(left);
    return left.length === 0;
  }

  async function chooseBilling(next: 'subscription' | 'api_key') {
    const answer = await act(() => service.selectCloudBilling(next, next === 'subscription' && attemptReady ? attempt?.attempt_id : null));
    if (!answer) return;
    useDeploymentStore.getState().update({ auth_mode: next });
    setAccount((current) => ({
      ...(current ?? {}),
      auth_mode: next,
      connected: next === 'subscription' ? true : current?.connected,
      attempt: current?.attempt?.state === 'ready' ? { ...current.attempt, state: 'connected' } : current?.attempt,
    }));
    if (reloaded(answer)) ready.current?.();
  }

  async function signOut() {
    const answer = await act(() => service.logoutCloudClaude());
    if (!answer) return;
    setAccount((current) => ({ ...(current ?? {}), connected: false }));
    reloaded(answer);
  }

  async function retry() {
    const answer = await act(() => service.reloadCloudAuth());
    if (answer && reloaded(answer)) ready.current?.();
  }

  async function sendCode() {
    const trimmed = code.trim();
    if (!trimmed || !attempt?.attempt_id) return;
    const id = attempt.attempt_id;
    const next = await act(() => service.submitCloudClaudeCode(id, trimmed));
    if (next) {
      setCode('');
      replaceAttempt(next);
    }
  }

  const connected = account?.connected === true;
  const alert = error || account?.auth_error || attempt?.error || '';

  return (
    <section className="account-panel" aria-label="Claude Code account">
      <h3 className="account-heading">Claude subscription</h3>
      <p className="account-text">
        Connect Claude Code in your private workspace to your own Claude plan. Your plan must include Claude Code; its normal usage limits apply.
      </p>
      {account ? (
        <p className="account-status">
          Current billing: {MODE_NAMES[mode ?? ''] ?? mode}.{mode === 'subscription' && ' A saved API key is never used automatically.'}
        </p>
      ) : (
        !alert && <p className="account-status">Checking Claude Code connection…</p>
      )}
      {alert && (
        <p className="account-status is-error" role="alert">
          {alert}
        </p>
      )}
      {failed.length > 0 && (
        <div className="account-alert" role="alert">
          <p>Billing saved. {failedAgentsText(failed, names, 'Retry before continuing.')}</p>
          <button type="button" className="button button--small" disabled={busy} onClick={() => void retry()}>
            Retry updating agents
          </button>
        </div>
      )}
      {signingIn && attempt ? (
        <>
          {(attempt.url || attempt.auth_url) && (
            <a className="account-link" href={attempt.url ?? attempt.auth_url ?? undefined} target="_blank" rel="noopener noreferrer">
              Open Anthropic sign-in
            </a>
          )}
          <p className="account-status" role="status">
            {STATUS[attempt.state ?? '']}
          </p>
          {attempt.state === 'waiting' && (
            <form
              className="account-key-form"
              onSubmit={(event) => {
                event.preventDefault();
                void sendCode();
              }}
            >
              <label className="field-label" htmlFor={codeId}>
                One-time code
              </label>
              <input
                id={codeId}
                className="field-input"
                type="password"
                autoComplete="off"
                spellCheck={false}
                maxLength={8192}
                value={code}
                onChange={(event) => setCode(event.target.value)}
              />
              <div className="account-actions">
                <button type="submit" className="button" disabled={busy || code.trim() === ''}>
                  Submit code
                </button>
              </div>
            </form>
          )}
          <div className="account-actions">
            <button
              type="button"
              className="button button--quiet"
              disabled={busy}
              onClick={async () => {
                const id = attempt.attempt_id;
                const next = id ? await act(() => service.cancelCloudClaudeLogin(id)) : null;
                if (next) replaceAttempt(next);
              }}
            >
              Cancel sign-in
            </button>
          </div>
        </>
      ) : (
        account && (
          <div className="account-actions">
            {attemptReady && attempt?.attempt_id && (
              <button
                type="button"
                className="button button--quiet"
                disabled={busy}
                onClick={async () => {
                  const next = await act(() => service.cancelCloudClaudeLogin(attempt.attempt_id!));
                  if (next) replaceAttempt(next);
                }}
              >
                Cancel sign-in
              </button>
            )}
            {!attemptReady && (
              <button
                type="button"
                className="button"
                disabled={busy}
                onClick={async () => {
                  const next = await act(() => service.startCloudClaudeLogin());
                  if (next) replaceAttempt(next);
                }}
              >
                {connected ? 'Reconnect Claude Code' : 'Connect Claude Code'}
              </button>
            )}
            {(attemptReady || (connected && mode !== 'subscription')) && (
              <button type="button" className="button" disabled={busy} onClick={() => void chooseBilling('subscription')}>
                Use subscription for all agents
              </button>
            )}
            {connected && mode === 'subscription' && failed.length === 0 && !attemptReady && onReady && (
              <button type="button" className="button" disabled={busy} onClick={() => onReady()}>
                Continue
              </button>
            )}
            {(connected || account.logout_pending) && (
              <button type="button" className="button button--quiet" disabled={busy} onClick={() => void signOut()}>
                {account.logout_pending ? 'Retry sign-out' : 'Sign out of Claude Code'}
              </button>
            )}
            {mode !== 'api_key' && account.api_key_set && (
              <button type="button" className="button button--quiet" disabled={busy} onClick={() => void chooseBilling('api_key')}>
                Use API key for all agents
              </button>
            )}
          </div>
        )
      )}
      {(attemptReady || connected) && (
        <p className="account-detail-text">Switching billing applies to all agents. A running turn finishes with its original billing method.</p>
      )}
      {account?.cleanup_pending && <p className="account-detail-text">Finishing sign-out of an earlier connection…</p>}
    </section>
  );
}
