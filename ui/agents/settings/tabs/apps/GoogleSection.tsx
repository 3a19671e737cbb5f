import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../../../foundation/api';
import type { GoogleRecord } from '../../../../foundation/api/types';
import { ApiError, errorText } from '../../../../foundation/client/errors';
import { openExternalUrl } from '../../../../foundation/frame/openExternalUrl';
import { ConfirmDialog } from '../../../dialogs/ConfirmDialog';
import { ErrorLine, onEnter, SaveStatus, SettingsField, SettingsSection, SwitchRow, useBusyAction, useDocSetting, usePolling, useRefocus, type AgentConfigDocHandle, type PollTimers } from '../../kit';
import {
  GOOGLE_CONNECTIONS_PAGE,
  GOOGLE_SERVICES,
  googlePaused,
  googlePhase,
  readGoogleConfig,
  servicesAfterToggle,
  signInInProgress,
  stillUsedLine,
  withGoogleEnabled,
  withGoogleService,
} from './appsRules';
import { BrowserFallback } from './BrowserFallback';

export type GoogleService = Pick<typeof api, 'getGoogleStatus' | 'connectGoogle' | 'finishGoogle' | 'disconnectGoogle'>;

export interface GoogleSectionProps {
  slug: string;
  config: AgentConfigDocHandle;
  service?: GoogleService;
  openUrl?: (address: string) => Promise<boolean>;
  timers?: PollTimers;
}

const POLL_MS = 2000;
const UPDATE = 'Update Google settings';
const NOT_FINISHED = 'That sign-in did not finish. Connect again to retry.';

/** The service answers 409 for an agent that is not running. */
const notRunningError = (failure: unknown) => failure instanceof ApiError && failure.status === 409;

type Place = 'connect' | 'finish' | 'disconnect';

/** The agent's Google status, loaded, polled during a sign-in, and replaced by actions' answers; only the latest request counts. */
function useGoogleStatus(slug: string, service: GoogleService) {
  const [status, setStatus] = useState<GoogleRecord | null>(null);
  const [loadError, setLoadError] = useState('');
  const [notRunning, setNotRunning] = useState(false);
  const latest = useRef(0);

  useEffect(
    () => () => {
      latest.current += 1;
    },
    [],
  );

  const adopt = useCallback((record: GoogleRecord) => {
    latest.current += 1;
    setStatus(record);
    setNotRunning(false);
    setLoadError('');
  }, []);

  const stopped = useCallback(() => {
    latest.current += 1;
    setNotRunning(true);
  }, []);

  const load = useCallback(async (): Promise<GoogleRecord | null> => {
    const ticket = ++latest.current;
    try {
      const record = await service.getGoogleStatus(slug);
      if (ticket !== latest.current) return null;
      setStatus(record);
      setNotRunning(false);
      setLoadError('');
      return record;
    } catch (failure) {
      if (ticket !== latest.current) return null;
      if (notRunningError(failure)) setNotRunning(true);
      else setLoadError(errorText(failure, 'Could not check the Google connection.'));
      return null;
    }
  }, [slug, service]);

  useEffect(() => {
    void load();
  }, [load]);

  return { status, loadError, notRunning, load, adopt, stopped };
}

/** Google for this agent: the switch, the sign-in, the services and the disconnect. */
export function GoogleSection({ slug, config, service = api, openUrl = openExternalUrl, timers }: GoogleSectionProps) {
  const google = useDocSetting(config, ['google'], readGoogleConfig);
  const { status, loadError, notRunning, load, adopt, stopped } = useGoogleStatus(slug, service);
  const busy = useBusyAction();
  const [failedAt, setFailedAt] = useState<Place | null>(null);
  const [note, setNote] = useState('');
  const [fallback, setFallback] = useState<string | null>(null);
  const [disconnected, setDisconnected] = useState<{ stillUsed: string[] } | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [landed, setLanded] = useState('');
  const polling = useRef(false);
  const step = useRef<HTMLDivElement>(null);

  const enabled = google.value.enabled ?? Boolean(status?.enabled);
  const phase = status ? googlePhase(status) : null;
  useRefocus(step, `${notRunning}:${enabled}:${phase}:${busy.busy}`);

  const poll = useCallback(async () => {
    if (polling.current) return;
    polling.current = true;
    try {
      const record = await load();
      if (record && !signInInProgress(record) && !record.connected) setNote(NOT_FINISHED);
    } finally {
      polling.current = false;
    }
  }, [load]);
  usePolling(() => void poll(), POLL_MS, { enabled: enabled && phase === 'in-progress' && !notRunning && !busy.busy, timers });

  function clearMessages() {
    setNote('');
    setFallback(null);
    setDisconnected(null);
    busy.clearError();
  }

  /** Runs one action of the section at a time; a 409 on the way shows the not-running view. */
  function act(place: Place, work: () => Promise<void>, failureText?: string) {
    setFailedAt(place);
    return busy.run(async () => {
      try {
        await work();
      } catch (failure) {
        if (notRunningError(failure)) return stopped();
        throw failure;
      }
    }, failureText);
  }

  function connect() {
    clearMessages();
    setLanded('');
    return act(
      'connect',
      async () => {
        const { auth_url: address } = await service.connectGoogle(slug);
        if (!address) throw new Error('The service gave no sign-in address. Try again.');
        if (!(await openUrl(address))) setFallback(address);
        adopt({ ...status, pending: true });
      },
      'Could not start the Google sign-in. Try again.',
    );
  }

  function finish() {
    const address = landed.trim();
    if (!address) return;
    setNote('');
    void act('finish', async () => {
      adopt(await service.finishGoogle(slug, address));
      setLanded('');
      setFallback(null);
    });
  }

  function disconnect() {
    setConfirming(false);
    clearMessages();
    void act(
      'disconnect',
      async () => {
        const answer = await service.disconnectGoogle(slug);
        if (!answer.disconnected) throw new Error('Google could not be disconnected. Try again.');
        setDisconnected({ stillUsed: answer.still_connected_on ?? [] });
      },
      'Google could not be disconnected. Try again.',
    ).then(() => load());
  }

  function setEnabled(next: boolean) {
    void google.set({ ...google.value, enabled: next }, UPDATE, { write: (fresh) => withGoogleEnabled(fresh, next), onSuccess: () => void load() });
  }

  function setService(id: string, on: boolean) {
    void google.set({ ...google.value, services: servicesAfterToggle(google.value.services, id, on) }, UPDATE, { write: (fresh) => withGoogleService(fresh, id, on), onSuccess: () => void load() });
  }

  const errorAt = (place: Place) => (busy.error && failedAt === place ? <ErrorLine>{busy.error}</ErrorLine> : null);

  let body;
  if (notRunning) {
    body = (
      <div className="apps-state" ref={step}>
        <p>Start this agent to connect Google.</p>
        <button type="button" className="button button--quiet" onClick={() => void load()}>
          Check again
        </button>
      </div>
    );
  } else if (!status) {
    body = loadError ? (
      <div className="apps-state">
        <p className="error-box" role="alert">
          {loadError}
        </p>
        <button type="button" className="button button--quiet" onClick={() => void load()}>
          Try again
        </button>
      </div>
    ) : (
      <p className="settings-note">Loading…</p>
    );
  } else {
    const paused = googlePaused(enabled, status);
    body = (
      <>
        {loadError && (
          <p className="error-box" role="alert">
            {loadError}
          </p>
        )}
        <SwitchRow
          label="Let this agent use Google"
          hint={paused ? 'Google is paused for this agent. The sign-in is kept.' : !enabled && !status.connected ? 'Turn this on to let this agent work in a Google account you connect.' : undefined}
          checked={enabled}
          disabled={busy.busy}
          onChange={setEnabled}
        />
        {!(enabled && phase === 'connected') && <SaveStatus state={google} slug={slug} />}
        {enabled && status.app_configured === false && <p className="settings-note">Google isn’t set up on this install yet.</p>}
        {enabled && status.app_configured !== false && (
          <div className="apps-body" ref={step}>
            {phase === 'in-progress' && (
              <>
                <p className="apps-progress" role="status">
                  <span className="spinner" aria-hidden="true" /> Finish signing in in your browser.
                </p>
                {fallback && <BrowserFallback address={fallback} />}
                <SettingsField
                  label="Signed in on another computer? Paste the address of the page you landed on."
                  error={busy.error && failedAt === 'finish' ? busy.error : undefined}
                >
                  <input
                    className="field-input"
                    spellCheck={false}
                    autoComplete="off"
                    placeholder="http://127.0.0.1:…/?state=…&code=…"
                    value={landed}
                    disabled={busy.busy}
                    onChange={(event) => setLanded(event.target.value)}
                    onKeyDown={onEnter(finish)}
                  />
                </SettingsField>
                <div className="apps-actions">
                  <button type="button" className="button" disabled={busy.busy || landed.trim() === ''} onClick={finish}>
                    Finish
                  </button>
                  <button type="button" className="button button--quiet" disabled={busy.busy} onClick={() => void connect()}>
                    Start over
                  </button>
                </div>
                {errorAt('connect')}
              </>
            )}
            {phase === 'needs-reconnect' && (
              <>
                <p className="settings-warning">{status.reason || 'Google needs you to sign in again.'}</p>
                <div className="apps-actions">
                  <button type="button" className="button" disabled={busy.busy} onClick={() => void connect()}>
                    Reconnect
                  </button>
                  <DisconnectButton disabled={busy.busy} onClick={() => setConfirming(true)} />
                </div>
                {errorAt('connect')}
              </>
            )}
            {phase === 'connected' && (
              <>
                <p className="apps-account">{status.account ? `Connected as ${status.account}` : 'Connected'}</p>
                <fieldset className="apps-services">
                  <legend className="settings-label">Services</legend>
                  {GOOGLE_SERVICES.map((item) => (
                    <SwitchRow
                      key={item.id}
                      label={item.label}
                      checked={google.value.services.includes(item.id)}
                      disabled={busy.busy}
                      onChange={(on) => setService(item.id, on)}
                    />
                  ))}
                </fieldset>
                <SaveStatus state={google} slug={slug} />
                <div className="apps-actions">
                  <DisconnectButton disabled={busy.busy} onClick={() => setConfirming(true)} />
                </div>
              </>
            )}
            {phase === 'not-connected' && (
              <>
                <p>No Google account is connected to this agent.</p>
                <div className="apps-actions">
                  <button type="button" className="button" disabled={busy.busy} onClick={() => void connect()}>
                    Connect Google
                  </button>
                </div>
                {errorAt('connect')}
              </>
            )}
            {note && <p className="settings-warning">{note}</p>}
            {errorAt('disconnect')}
          </div>
        )}
        {disconnected && <DisconnectedInfo stillUsed={disconnected.stillUsed} openUrl={openUrl} />}
      </>
    );
  }

  return (
    <SettingsSection
      heading="Google"
      description="Let this agent use Gmail, Calendar, Drive, Docs, Sheets and Slides in one Google account. The connection is for this agent only."
    >
      {body}
      {confirming && (
        <ConfirmDialog
          title="Disconnect Google"
          body="Disconnect Google from this agent? This agent loses access right away. Other agents keep theirs."
          confirmLabel="Yes, disconnect"
          danger
          onConfirm={disconnect}
          onCancel={() => setConfirming(false)}
        />
      )}
    </SettingsSection>
  );
}

function DisconnectButton({ disabled, onClick }: { disabled: boolean; onClick: () => void }) {
  return (
    <button type="button" className="button button--quiet" disabled={disabled} onClick={onClick}>
      Disconnect
    </button>
  );
}

function DisconnectedInfo({ stillUsed, openUrl }: { stillUsed: string[]; openUrl: (address: string) => Promise<boolean> }) {
  const [failed, setFailed] = useState(false);
  const others = stillUsedLine(stillUsed);
  return (
    <div className="apps-info-box" role="status">
      <p>Disconnected. To remove Quillmoor’s access from your Google account completely, open Google’s Third-party connections page.</p>
      {others && <p>{others}</p>}
      <button type="button" className="button button--small" onClick={() => void openUrl(GOOGLE_CONNECTIONS_PAGE).then((opened) => setFailed(!opened))}>
        Open Third-party connections
      </button>
      {failed && <BrowserFallback address={GOOGLE_CONNECTIONS_PAGE} text="Quillmoor couldn’t open your browser. Copy this link into your browser to open the page." />}
    </div>
  );
}
