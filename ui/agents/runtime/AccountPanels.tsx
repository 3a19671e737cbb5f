import { useCallback, useEffect, useId, useRef, useState } from 'react';
import { api } from '../../foundation/api';
import { openExternalUrl as openDefault } from '../../foundation/frame/openExternalUrl';
import { useDeploymentStore } from '../../foundation/frame/deploymentStore';
import { ConfirmDialog } from '../dialogs/ConfirmDialog';
import { parseContextLimit } from './contextLimit';
import {
  acceptCodexAuthUrl,
  ACCOUNT_POLL_MS,
  capabilityFrom,
  codexInstallLabel,
  codexNeedsPolling,
  codexToolUsable,
  createRequestGate,
  inCodexSignIn,
  type CodexRecord,
  type GeminiRecord,
} from './accountRules';
import './accounts.css';

export type CodexService = Pick<typeof api, 'getCodexAccount' | 'installCodex' | 'startCodexLogin' | 'cancelCodexLogin' | 'adoptCodexLogin' | 'logoutCodex'>;
export type GeminiService = Pick<typeof api, 'getGeminiAccount' | 'startGeminiLogin' | 'cancelGeminiLogin' | 'logoutGemini'>;

const GEMINI_INSTALL_URL = 'https://antigravity.google/docs/get-started';

/**
 * The shared life of an account panel: fetch on opening, apply only the latest answer, refresh
 * while a sign-in is under way, and write each applied record into the deployment store.
 */
function useAccountRecord<R extends { available?: boolean; connected?: boolean; error?: string | null }>(
  engine: 'codex' | 'gemini',
  fetchRecord: () => Promise<R>,
  needsPolling: (record: R | null) => boolean,
  texts: { loadFailed: string; refreshFailed: string },
) {
  const [record, setRecord] = useState<R | null>(null);
  const [loadError, setLoadError] = useState('');
  const [action, setAction] = useState(false);
  const gate = useRef(createRequestGate());
  const fetchRef = useRef(fetchRecord);
  fetchRef.current = fetchRecord;

  const apply = useCallback(
    (next: R) => {
      setRecord(next);
      const engines = useDeploymentStore.getState().engines;
      useDeploymentStore.setState({ engines: { ...engines, [engine]: capabilityFrom(next) } });
    },
    [engine],
  );

  const load = useCallback(
    async (failure: string) => {
      const ticket = gate.current.next();
      try {
        const next = await fetchRef.current();
        if (gate.current.isLatest(ticket)) apply(next);
      } catch {
        if (gate.current.isLatest(ticket)) setLoadError(failure);
      }
    },
    [apply],
  );

  useEffect(() => {
    const requests = gate.current;
    void load(texts.loadFailed);
    return () => requests.invalidate();
    // Fetched once per opening; the texts are constants of the panel.
  }, [load, texts.loadFailed]);

  useEffect(() => {
    if (action || !needsPolling(record)) return undefined;
    const timer = window.setTimeout(() => void load(texts.refreshFailed), ACCOUNT_POLL_MS);
    return () => window.clearTimeout(timer);
  }, [record, action, needsPolling, load, texts.refreshFailed]);

  /** Runs one action; its answer replaces the record, a failure shows the panel's failure text. */
  const run = useCallback(
    async (operation: () => Promise<R>, failure: string): Promise<R | null> => {
      const ticket = gate.current.next();
      setAction(true);
      setLoadError('');
      try {
        const next = await operation();
        if (gate.current.isLatest(ticket)) apply(next);
        return next;
      } catch {
        if (gate.current.isLatest(ticket)) setLoadError(failure);
        return null;
      } finally {
        setAction(false);
      }
    },
    [apply],
  );

  return { record, loadError, action, run };
}

const CODEX_TEXTS = {
  loadFailed: 'Could not check ChatGPT. Reopen this panel to retry.',
  refreshFailed: 'Could not refresh sign-in. Reopen this panel to retry.',
};
const CODEX_ACTION_FAILED = 'ChatGPT connection failed. Check the runtime installation and try again.';

export interface ChatGptAccountPanelProps {
  onReady?: () => void;
  service?: CodexService;
  openUrl?: (url: string) => Promise<boolean>;
}

export function ChatGptAccountPanel({ onReady, service = api, openUrl = openDefault }: ChatGptAccountPanelProps) {
  const { record, loadError, action, run } = useAccountRecord<CodexRecord>(
    'codex',
    () => service.getCodexAccount(),
    codexNeedsPolling,
    CODEX_TEXTS,
  );
  const [openFailed, setOpenFailed] = useState('');
  const signingIn = inCodexSignIn(record);
  const usable = codexToolUsable(record);
  const attempt = record?.attempt_id ?? null;
  const cli = record?.cli ?? null;

  async function openSignIn() {
    setOpenFailed('');
    if (!record?.auth_url || !(await openUrl(record.auth_url))) setOpenFailed('Could not open your browser. Try opening sign-in again.');
  }

  return (
    <section className="account-panel" aria-labelledby="chatgpt-account-heading">
      <h3 id="chatgpt-account-heading" className="account-heading">
        ChatGPT account
      </h3>
      <p className="account-text">
        Use your ChatGPT plan for agents that select ChatGPT. This connection belongs to Quillmoor and is separate from your Claude account.
      </p>
      {!record && !loadError && <p className="account-status">Checking connection…</p>}
      {record?.error && <p className="account-status">{record.error}</p>}
      {record?.available && <p className="account-status">{record.connected ? 'ChatGPT connected.' : 'ChatGPT is not connected.'}</p>}
      {cli?.path && <p className="account-detail">{`Codex CLI ${cli.version ?? ''} · ${cli.source ?? ''} · ${cli.path}`}</p>}
      {cli?.message && <p className="account-detail">{cli.message}</p>}
      {cli?.state === 'missing' && !cli.message && <p className="account-detail">Install Codex CLI to connect ChatGPT.</p>}
      {record?.install_message && <p className="account-status">{record.install_message}</p>}
      {record?.state === 'waiting' &&
        (acceptCodexAuthUrl(record.auth_url) ? (
          <button type="button" className="button" onClick={() => void openSignIn()} disabled={action}>
            Open ChatGPT sign-in
          </button>
        ) : (
          <p className="account-status is-error">Invalid sign-in address. Cancel and start again.</p>
        ))}
      {(record?.state === 'starting' || record?.state === 'verifying') && <p className="account-status">Waiting for sign-in…</p>}
      {record?.cleanup_pending && <p className="account-detail">Your earlier connection will be removed when its current work finishes.</p>}
      <div className="account-actions">
        {record && !signingIn && (
          <button type="button" className="button button--quiet" disabled={action} onClick={() => void run(() => service.installCodex(), CODEX_ACTION_FAILED)}>
            {action ? 'Checking Codex…' : codexInstallLabel(record)}
          </button>
        )}
        {record?.state === 'ready' && attempt && (
          <button
            type="button"
            className="button"
            disabled={action}
            onClick={async () => {
              const next = await run(() => service.adoptCodexLogin(attempt), CODEX_ACTION_FAILED);
              if (next?.connected && onReady) onReady();
            }}
          >
            Use this ChatGPT account
          </button>
        )}
        {signingIn && attempt && (
          <button type="button" className="button button--quiet" disabled={action} onClick={() => void run(() => service.cancelCodexLogin(attempt), CODEX_ACTION_FAILED)}>
            Cancel sign-in
          </button>
        )}
        {record && !signingIn && usable && (
          <button type="button" className="button" disabled={action} onClick={() => void run(() => service.startCodexLogin(), CODEX_ACTION_FAILED)}>
            {record.connected ? 'Reconnect ChatGPT' : 'Connect ChatGPT'}
          </button>
        )}
        {record?.connected && (
          <button type="button" className="button button--quiet" disabled={action} onClick={() => void run(() => service.logoutCodex(), CODEX_ACTION_FAILED)}>
            Sign out of ChatGPT
          </button>
        )}
        {record?.connected && usable && !signingIn && onReady && (
          <button type="button" className="button" disabled={action} onClick={onReady}>
            Continue with ChatGPT
          </button>
        )}
      </div>
      {(loadError || openFailed) && (
        <p className="account-status is-error" role="alert">
          {loadError || openFailed}
        </p>
      )}
    </section>
  );
}

const GEMINI_TEXTS = {
  loadFailed: 'Could not check Gemini. Reopen this panel to retry.',
  refreshFailed: 'Could not refresh Google sign-in. Reopen this panel to retry.',
};
const GEMINI_ACTION_FAILED = 'Gemini connection failed. Check Antigravity and try again.';
const geminiNeedsPolling = (record: GeminiRecord | null) => record?.state === 'waiting';

export interface GeminiSubscriptionPanelProps {
  /** Receives the chosen context limit. */
  onReady?: (contextLimit: number) => void;
  service?: GeminiService;
  openUrl?: (url: string) => Promise<boolean>;
}

export function GeminiSubscriptionPanel({ onReady, service = api, openUrl = openDefault }: GeminiSubscriptionPanelProps) {
  const { record, loadError, action, run } = useAccountRecord<GeminiRecord>(
    'gemini',
    () => service.getGeminiAccount(),
    geminiNeedsPolling,
    GEMINI_TEXTS,
  );
  const [confirmSignOut, setConfirmSignOut] = useState(false);
  const [limit, setLimit] = useState('1048576');
  const limitId = useId();
  const attempt = record?.attempt_id ?? null;
  const ready = record?.available && record.installed;
  const parsedLimit = parseContextLimit(limit);

  return (
    <section className="account-panel" aria-labelledby="gemini-account-heading">
      <h3 id="gemini-account-heading" className="account-heading">
        Gemini subscription
      </h3>
      <p className="account-text">
        Use your Google account through Antigravity on this computer. Google determines your plan’s available models and limits. API-key voice
        transcription is configured separately.
      </p>
      <p className="account-warning">
        Terminal commands are unavailable whenever file restrictions apply, including the default skill protections. File and MCP tools remain
        available.
      </p>
      {!record && !loadError && <p className="account-status">Checking Gemini…</p>}
      {record?.available && !record.installed && (
        <a
          className="account-link"
          href={GEMINI_INSTALL_URL}
          onClick={(event) => {
            event.preventDefault();
            void openUrl(GEMINI_INSTALL_URL);
          }}
        >
          Install Antigravity CLI
        </a>
      )}
      {ready && (
        <>
          <p className="account-status">{record.connected ? 'Google account connected.' : 'Google account is not connected.'}</p>
          {record.tier && <p className="account-detail">{record.tier}</p>}
          {record.state === 'waiting' ? (
            <>
              <p className="account-status">Complete Google sign-in in your browser. Antigravity opens the official sign-in page.</p>
              {attempt && (
                <div className="account-actions">
                  <button type="button" className="button button--quiet" disabled={action} onClick={() => void run(() => service.cancelGeminiLogin(attempt), GEMINI_ACTION_FAILED)}>
                    Cancel sign-in
                  </button>
                </div>
              )}
            </>
          ) : (
            <div className="account-actions">
              {record.connected ? (
                <button type="button" className="button button--quiet" disabled={action} onClick={() => setConfirmSignOut(true)}>
                  Sign out of Google
                </button>
              ) : (
                <button type="button" className="button" disabled={action} onClick={() => void run(() => service.startGeminiLogin(), GEMINI_ACTION_FAILED)}>
                  Connect Google account
                </button>
              )}
            </div>
          )}
        </>
      )}
      {record?.connected && onReady && (
        <div className="field">
          <label htmlFor={limitId} className="field-label">
            Gemini context limit (tokens)
          </label>
          <input id={limitId} className="field-input" inputMode="numeric" value={limit} onChange={(event) => setLimit(event.target.value)} />
          <p className="field-note">1,048,576 was verified for Gemini 3.8 Flash. Check this limit if you choose another model.</p>
          <div className="account-actions">
            <button type="button" className="button" disabled={action || parsedLimit === null} onClick={() => parsedLimit !== null && onReady(parsedLimit)}>
              Continue with Gemini
            </button>
          </div>
        </div>
      )}
      {loadError && (
        <p className="account-status is-error" role="alert">
          {loadError}
        </p>
      )}
      {confirmSignOut && (
        <ConfirmDialog
          title="Sign out of Google?"
          body="Sign out of Google for all Gemini agents in Quillmoor? They will need a new connection before replying."
          confirmLabel="Sign out"
          onCancel={() => setConfirmSignOut(false)}
          onConfirm={() => {
            setConfirmSignOut(false);
            void run(() => service.logoutGemini(), GEMINI_ACTION_FAILED);
          }}
        />
      )}
    </section>
  );
}
