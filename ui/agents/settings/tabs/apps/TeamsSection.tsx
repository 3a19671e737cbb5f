import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { api } from '../../../../foundation/api';
import type { TeamsRecord } from '../../../../foundation/api/types';
import { errorText } from '../../../../foundation/client/errors';
import { openExternalUrl } from '../../../../foundation/frame/openExternalUrl';
import { ErrorLine, SettingsField, SettingsSection, useBackendIsLocal, useBusyAction, useRefocus } from '../../kit';
import { isMicrosoftSignIn, TEAMS_REDIRECT, teamsIdProblems, teamsStatusLines, type TeamsIdProblems } from './appsRules';

export type TeamsService = Pick<typeof api, 'getTeamsStatus' | 'connectTeams' | 'disconnectTeams'>;

export interface TeamsSectionProps {
  slug: string;
  service?: TeamsService;
  openUrl?: (address: string) => Promise<boolean>;
  /** Whether the service runs on this computer; asked of the shell when not given. */
  local?: boolean;
}

const WATCH_MS = 1500;
const NO_PROBLEMS: TeamsIdProblems = { tenant: null, client: null };

/** Microsoft Teams for this agent: the app registration's ids, the sign-in and the disconnect. */
export function TeamsSection({ slug, service = api, openUrl = openExternalUrl, local }: TeamsSectionProps) {
  const shellSaysLocal = useBackendIsLocal();
  const onServiceComputer = local ?? shellSaysLocal;
  const [status, setStatus] = useState<TeamsRecord | null>(null);
  const [loadError, setLoadError] = useState('');
  const [note, setNote] = useState('');
  const [signInLink, setSignInLink] = useState<string | null>(null);
  const [tenant, setTenant] = useState('');
  const [client, setClient] = useState('');
  const [problems, setProblems] = useState<TeamsIdProblems>(NO_PROBLEMS);
  const busy = useBusyAction();
  const step = useRef<HTMLDivElement>(null);
  useRefocus(step, status && `${status.connected}:${status.pending}:${status.needs_reconnect}:${busy.busy}`);
  // Requests are numbered: an answer counts only when no later request was made, and none after the view is gone.
  const latest = useRef(0);
  useEffect(
    () => () => {
      latest.current += 1;
    },
    [],
  );

  const adopt = useCallback((record: TeamsRecord) => {
    latest.current += 1;
    setStatus(record);
  }, []);

  useEffect(() => {
    const ticket = ++latest.current;
    service.getTeamsStatus(slug).then(
      (record) => {
        if (ticket !== latest.current) return;
        setStatus(record);
        setTenant(record.tenant_id ?? '');
        setClient(record.client_id ?? '');
      },
      (failure) => ticket === latest.current && setLoadError(errorText(failure, 'Could not check the Teams connection.')),
    );
  }, [slug, service]);

  // While a sign-in is pending the status is looked at again a moment after each new one.
  useEffect(() => {
    if (!status?.pending || busy.busy) return undefined;
    const timer = window.setTimeout(() => {
      const ticket = ++latest.current;
      service.getTeamsStatus(slug).then(
        (record) => {
          if (ticket !== latest.current) return;
          setStatus(record);
          if (!record.pending && !record.connected) setNote('Sign-in ended. Check the Microsoft sign-in tab or try again.');
          if (!record.pending) setSignInLink(null);
        },
        (failure) => {
          if (ticket !== latest.current) return;
          setStatus({});
          setSignInLink(null);
          setNote(errorText(failure, 'Could not check the Teams sign-in. Reopen Connected apps to try again.'));
        },
      );
    }, WATCH_MS);
    return () => window.clearTimeout(timer);
  }, [status, busy.busy, slug, service]);

  function connect(event: FormEvent) {
    event.preventDefault();
    const found = teamsIdProblems(tenant, client);
    setProblems(found);
    if (found.tenant || found.client) return;
    setNote('');
    setSignInLink(null);
    void busy.run(async () => {
      const { auth_url: address } = await service.connectTeams(slug, tenant.trim(), client.trim());
      if (!isMicrosoftSignIn(address)) throw new Error('Quillmoor received an invalid Microsoft sign-in link.');
      adopt({ ...status, pending: true, tenant_id: tenant.trim(), client_id: client.trim() });
      if (!(await openUrl(address))) setSignInLink(address);
    }, 'Could not start Microsoft sign-in.');
  }

  function disconnect() {
    setNote('');
    setSignInLink(null);
    void busy.run(async () => adopt(await service.disconnectTeams(slug)), 'Could not disconnect Microsoft Teams.');
  }

  let body;
  if (!status) {
    body = loadError ? <ErrorLine>{loadError}</ErrorLine> : <p className="settings-note">Checking Microsoft Teams…</p>;
  } else {
    const lines = teamsStatusLines(status);
    const linked = Boolean(status.connected || status.pending || status.needs_reconnect);
    const showForm = !status.connected && !status.pending;
    body = (
      <div className="apps-body" ref={step}>
        {lines.map((line) =>
          line.tone === 'waiting' ? (
            <p key={line.text} className="apps-progress" role="status">
              <span className="spinner" aria-hidden="true" /> {line.text}
            </p>
          ) : (
            <p key={line.text} className={line.tone === 'warning' ? 'settings-warning' : 'apps-account'}>
              {line.text}
            </p>
          ),
        )}
        {signInLink && (
          <p>
            <a
              href={signInLink}
              target="_blank"
              rel="noopener noreferrer"
              onClick={(event) => {
                event.preventDefault();
                void openUrl(signInLink);
              }}
            >
              Open Microsoft sign-in
            </a>
          </p>
        )}
        {showForm && !onServiceComputer && <p className="settings-note">Connect Microsoft Teams on the computer running Quillmoor’s backend.</p>}
        {showForm && onServiceComputer && (
          <form className="apps-teams-form" noValidate onSubmit={connect}>
            <p className="settings-hint">
              Use a Microsoft Entra app registration with delegated Chat.Read and User.Read and a mobile and desktop redirect URI of <code>{TEAMS_REDIRECT}</code>
            </p>
            {(
              [
                ['tenant', 'Directory (tenant) ID', tenant, setTenant],
                ['client', 'Application (client) ID', client, setClient],
              ] as const
            ).map(([which, label, value, setValue]) => (
              <SettingsField key={which} label={label} error={problems[which] ?? undefined}>
                <input
                  className="field-input"
                  required
                  spellCheck={false}
                  autoComplete="off"
                  value={value}
                  aria-invalid={problems[which] ? true : undefined}
                  disabled={busy.busy}
                  onChange={(event) => {
                    setValue(event.target.value);
                    setProblems((p) => ({ ...p, [which]: null }));
                  }}
                />
              </SettingsField>
            ))}
            <div className="apps-actions">
              <button type="submit" className="button" disabled={busy.busy}>
                {status.needs_reconnect ? 'Reconnect Microsoft Teams' : 'Connect Microsoft Teams'}
              </button>
            </div>
          </form>
        )}
        {linked && (
          <div className="apps-actions">
            <button type="button" className="button button--quiet" disabled={busy.busy} onClick={disconnect}>
              {status.pending && !status.connected ? 'Cancel Microsoft sign-in' : 'Disconnect Microsoft Teams'}
            </button>
          </div>
        )}
        {note && <p className="settings-warning">{note}</p>}
        {busy.error && <ErrorLine>{busy.error}</ErrorLine>}
      </div>
    );
  }

  return (
    <SettingsSection
      heading="Microsoft Teams"
      description="Let this quillmoor read one-to-one, group, and meeting chats from your work or school account in desktop conversations."
    >
      {body}
    </SettingsSection>
  );
}
