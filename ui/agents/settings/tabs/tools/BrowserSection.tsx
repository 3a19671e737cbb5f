import { useCallback, useEffect, useState } from 'react';
import { api } from '../../../../foundation/api';
import type { AgentConfigDoc, BrowserSession, Json } from '../../../../foundation/api/types';
import { errorText } from '../../../../foundation/client/errors';
import {
  Collapsible,
  ErrorLine,
  getConfigPath,
  SaveStatus,
  SettingsField,
  SettingsSection,
  SwitchRow,
  useLoaded,
  usePolling,
  useSettingRun,
  type AgentConfigDocHandle,
} from '../../kit';
import { domainOrigin, isValidDomain, locationFromInput, loginAge, regionSummary, regionZones, type Geolocation } from './toolsRules';

type BrowserService = Pick<
  typeof api,
  | 'getBrowserProvisionStatus'
  | 'provisionBrowser'
  | 'listBrowserSessions'
  | 'revokeBrowserSession'
  | 'startBrowserCapture'
  | 'getBrowserCaptureStatus'
  | 'saveBrowserCapture'
  | 'cancelBrowserCapture'
>;

interface BrowserView {
  enabled: boolean;
  allowed_origins: string[];
  headless: boolean;
  confirm_actions: boolean;
  vision: boolean;
  storage_state_path: string | null;
  locale: string | null;
  timezone: string | null;
  geolocation: Geolocation | null;
}

const WATCH_MS = 1500;

function readBrowser(doc: AgentConfigDoc | undefined): BrowserView {
  const raw = getConfigPath(doc, ['browser']);
  const section = typeof raw === 'object' && raw !== null && !Array.isArray(raw) ? raw : {};
  const text = (value: Json | undefined) => (typeof value === 'string' && value ? value : null);
  const geo = section.geolocation;
  const geolocation =
    typeof geo === 'object' && geo !== null && !Array.isArray(geo) && typeof geo.latitude === 'number' && typeof geo.longitude === 'number'
      ? { latitude: geo.latitude, longitude: geo.longitude }
      : null;
  return {
    enabled: section.enabled === true,
    allowed_origins: Array.isArray(section.allowed_origins) ? section.allowed_origins.filter((o): o is string => typeof o === 'string') : [],
    headless: section.headless === true,
    confirm_actions: section.confirm_actions === true,
    vision: section.vision === true,
    storage_state_path: text(section.storage_state_path),
    locale: text(section.locale),
    timezone: text(section.timezone),
    geolocation,
  };
}

function platformZones(): string[] {
  try {
    return (Intl as { supportedValuesOf?: (key: string) => string[] }).supportedValuesOf?.('timeZone') ?? [];
  } catch {
    return [];
  }
}

/** The browser's installation: started on demand and watched until it says it stopped. */
function useProvisioning(slug: string, service: BrowserService, active: boolean) {
  const [state, setState] = useState<{ installed: boolean; running: boolean; error: string }>({ installed: false, running: false, error: '' });
  const [watching, setWatching] = useState(false);

  useEffect(() => {
    if (!active) return undefined;
    let live = true;
    service.getBrowserProvisionStatus(slug).then(
      (status) => live && setState({ installed: status.state === 'provisioned', running: Boolean(status.running), error: status.error ?? '' }),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [slug, service, active]);

  const watch = useCallback(() => {
    service.getBrowserProvisionStatus(slug).then(
      (status) => {
        setState({ installed: status.state === 'provisioned', running: Boolean(status.running), error: status.error ?? '' });
        if (!status.running) setWatching(false);
      },
      () => setWatching(false),
    );
  }, [slug, service]);
  usePolling(watch, WATCH_MS, { enabled: watching && active });

  async function install() {
    setState((s) => ({ ...s, running: true, error: '' }));
    try {
      const answer = await service.provisionBrowser(slug, false);
      if (answer.error) {
        setState((s) => ({ ...s, running: false, error: answer.error ?? '' }));
        return;
      }
      setWatching(true);
    } catch (failure) {
      setState((s) => ({ ...s, running: false, error: errorText(failure) }));
    }
  }

  function stop() {
    setWatching(false);
    setState((s) => ({ ...s, running: false, error: '' }));
  }

  return { ...state, install, stop };
}

/** Commits a text field when it loses focus or on Enter. */
function CommitInput({ value, onCommit, ...rest }: { value: string; onCommit: (text: string) => void } & Omit<React.InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange'>) {
  const [typed, setTyped] = useState(value);
  useEffect(() => setTyped(value), [value]);
  return (
    <input
      {...rest}
      value={typed}
      onChange={(event) => setTyped(event.target.value)}
      onBlur={() => onCommit(typed)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          onCommit(typed);
        }
      }}
    />
  );
}

function RegionPart({ view, disabled, write }: { view: BrowserView; disabled: boolean; write: (change: Partial<BrowserView>) => void }) {
  const [lat, setLat] = useState(view.geolocation ? String(view.geolocation.latitude) : '');
  const [lng, setLng] = useState(view.geolocation ? String(view.geolocation.longitude) : '');
  const [problem, setProblem] = useState('');
  const zones = regionZones(platformZones(), view.timezone);

  function commitLocation(nextLat = lat, nextLng = lng) {
    const result = locationFromInput(nextLat, nextLng);
    if ('problem' in result) return setProblem(result.problem);
    setProblem('');
    const saved = view.geolocation;
    const same = result.location === null ? saved === null : saved !== null && saved.latitude === result.location.latitude && saved.longitude === result.location.longitude;
    if (!same) write({ geolocation: result.location });
  }
  // Moving from one coordinate to the other does not check yet: the pair is checked when both are left.
  const onBlur = (event: React.FocusEvent<HTMLInputElement>) => {
    if (event.relatedTarget instanceof HTMLElement && event.relatedTarget.dataset.coordinate) return;
    commitLocation();
  };

  return (
    <Collapsible summary={regionSummary(view.locale, view.timezone, view.geolocation)}>
      <p className="settings-hint">
        Sites see this language, timezone and location, but they can still see this computer’s internet address, so a site that goes by the address may still place you where the
        computer is.
      </p>
      <SettingsField label="Language" hint="A language code with a dash, like es-MX or pt-BR. Leave it empty to keep the browser’s own.">
        <CommitInput
          className="field-input field-input--short"
          placeholder="es-MX"
          value={view.locale ?? ''}
          disabled={disabled}
          onCommit={(text) => {
            const next = text.trim() || null;
            if (next !== view.locale) write({ locale: next });
          }}
        />
      </SettingsField>
      <SettingsField label="Timezone">
        <select className="field-input" value={view.timezone ?? ''} disabled={disabled} onChange={(event) => write({ timezone: event.target.value || null })}>
          <option value="">Same as this computer</option>
          {zones.map((zone) => (
            <option key={zone} value={zone}>
              {zone}
            </option>
          ))}
        </select>
      </SettingsField>
      <div className="settings-inline">
        <SettingsField label="Latitude">
          <input
            className="field-input field-input--short"
            type="number"
            placeholder="19.4326"
            data-coordinate="latitude"
            value={lat}
            disabled={disabled}
            onChange={(event) => setLat(event.target.value)}
            onBlur={onBlur}
            onKeyDown={(event) => event.key === 'Enter' && commitLocation()}
          />
        </SettingsField>
        <SettingsField label="Longitude">
          <input
            className="field-input field-input--short"
            type="number"
            placeholder="-99.1332"
            data-coordinate="longitude"
            value={lng}
            disabled={disabled}
            onChange={(event) => setLng(event.target.value)}
            onBlur={onBlur}
            onKeyDown={(event) => event.key === 'Enter' && commitLocation()}
          />
        </SettingsField>
        <button
          type="button"
          className="button button--quiet settings-inline-action"
          disabled={disabled}
          onClick={() => {
            setLat('');
            setLng('');
            setProblem('');
            if (view.geolocation) write({ geolocation: null });
          }}
        >
          Clear
        </button>
      </div>
      {problem && <ErrorLine>{problem}</ErrorLine>}
    </Collapsible>
  );
}

function LoginsPart({ slug, service, installed, domains }: { slug: string; service: BrowserService; installed: boolean; domains: string[] }) {
  const logins = useLoaded<BrowserSession[]>(() => service.listBrowserSessions(slug), `${slug}:logins`);
  const [revoking, setRevoking] = useState<string | null>(null);
  const [revokeError, setRevokeError] = useState('');
  const [choice, setChoice] = useState('');
  const [capture, setCapture] = useState<{ running: boolean; origin: string; message: string; error: string }>({ running: false, origin: '', message: '', error: '' });

  const watch = useCallback(() => {
    service.getBrowserCaptureStatus(slug).then(
      (status) => {
        if (status.running) return;
        if (status.saved_path) {
          setCapture({ running: false, origin: '', message: 'Login saved. The agent can now act on this site while signed in.', error: '' });
          setChoice('');
          void logins.reload();
        } else setCapture((c) => ({ ...c, running: false, error: status.error ?? '' }));
      },
      (failure: unknown) => setCapture((c) => ({ ...c, running: false, error: errorText(failure) })),
    );
  }, [slug, service, logins]);
  usePolling(watch, WATCH_MS, { enabled: capture.running });

  async function start() {
    const origin = domainOrigin(choice);
    setCapture({ running: false, origin, message: '', error: '' });
    try {
      await service.startBrowserCapture(slug, origin);
      setCapture({ running: true, origin, message: '', error: '' });
    } catch (failure) {
      setCapture({ running: false, origin: '', message: '', error: errorText(failure) });
    }
  }

  async function revoke(origin: string) {
    setRevoking(origin);
    setRevokeError('');
    try {
      await service.revokeBrowserSession(slug, origin);
      await logins.reload();
    } catch (failure) {
      setRevokeError(errorText(failure));
    } finally {
      setRevoking(null);
    }
  }

  const list = logins.value ?? [];
  const now = Date.now();
  return (
    <div className="settings-field">
      <p className="settings-label">Signed-in logins</p>
      {logins.error ? <ErrorLine>{errorText(logins.error)}</ErrorLine> : null}
      {logins.value === undefined && !logins.error && <p className="settings-note">Loading logins…</p>}
      {logins.value !== undefined && list.length === 0 && (
        <p className="settings-hint">Capturing a login lets the agent act on a site you’re signed into. Nothing is stored but a session token — never your password.</p>
      )}
      {list.length > 0 && (
        <>
          <ul className="people-list" aria-label="Signed-in logins">
            {list.map((login) => (
              <li key={String(login.origin)} className="people-row">
                <span className="people-row-name">{login.origin}</span>
                <span className="settings-note">{loginAge(typeof login.captured_at === 'string' ? login.captured_at : undefined, now)}</span>
                {login.stale === true && (
                  <span className="posture-badge is-dangerous" title="This session may have expired — re-capture the login to refresh it.">
                    Stale
                  </span>
                )}
                <span className="people-row-actions">
                  <button type="button" className="button button--quiet button--small" disabled={revoking !== null} onClick={() => void revoke(String(login.origin))}>
                    {revoking === login.origin ? 'Revoking…' : 'Revoke'}
                  </button>
                </span>
              </li>
            ))}
          </ul>
          <p className="settings-hint">Revoke takes full effect the next time the browser (re)launches.</p>
        </>
      )}
      {revokeError && <ErrorLine>{revokeError}</ErrorLine>}
      {capture.running ? (
        <div className="settings-inline" role="status">
          <span className="spinner" aria-hidden="true" />
          <span>A browser window opened — sign in to {capture.origin}, then click Save here.</span>
          <button type="button" className="button button--small" onClick={() => void service.saveBrowserCapture(slug).catch((failure: unknown) => setCapture((c) => ({ ...c, error: errorText(failure) })))}>
            Save
          </button>
          <button
            type="button"
            className="button button--quiet button--small"
            onClick={() => {
              void service.cancelBrowserCapture(slug).catch(() => undefined);
              setCapture({ running: false, origin: '', message: '', error: '' });
            }}
          >
            Cancel
          </button>
        </div>
      ) : (
        <div className="settings-inline">
          <select className="field-input field-input--short" aria-label="Domain to sign in to" value={choice} disabled={!installed || domains.length === 0} onChange={(event) => setChoice(event.target.value)}>
            <option value="">Choose a domain to sign in to…</option>
            {domains.map((domain) => (
              <option key={domain} value={domain}>
                {domain}
              </option>
            ))}
          </select>
          <button type="button" className="button button--quiet" disabled={!installed || domains.length === 0 || !choice} onClick={() => void start()}>
            Capture login
          </button>
        </div>
      )}
      {!installed && <p className="settings-hint">Install the browser first, then you can capture a login.</p>}
      {installed && domains.length === 0 && <p className="settings-hint">Add an allowed domain first — you can only capture a login for a domain on the list.</p>}
      {capture.message && <p className="save-status is-saved">{capture.message}</p>}
      {capture.error && <ErrorLine>{capture.error}</ErrorLine>}
    </div>
  );
}

/** A real browser the agent drives on the domains allowed here. */
export function BrowserSection({ slug, config, service = api }: { slug: string; config: AgentConfigDocHandle; service?: BrowserService }) {
  const run = useSettingRun<BrowserView>(config.save);
  const stored = readBrowser(config.doc);
  const view = run.pending ?? stored;
  const provisioning = useProvisioning(slug, service, view.enabled);
  const [typed, setTyped] = useState('');
  const [domainNote, setDomainNote] = useState('');
  const [storagePath, setStoragePath] = useState(stored.storage_state_path ?? '');

  function write(change: Partial<BrowserView>) {
    const next = { ...view, ...change };
    if (!('storage_state_path' in change)) next.storage_state_path = storagePath.trim() || null;
    return run.run(
      next,
      (doc) => {
        const current = getConfigPath(doc, ['browser']);
        const kept = typeof current === 'object' && current !== null && !Array.isArray(current) ? current : {};
        const section = {
          ...kept,
          enabled: next.enabled,
          allowed_origins: next.allowed_origins,
          headless: next.headless,
          confirm_actions: next.confirm_actions,
          vision: next.vision,
          storage_state_path: next.storage_state_path,
          locale: next.locale,
          timezone: next.timezone,
          geolocation: next.geolocation ? { latitude: next.geolocation.latitude, longitude: next.geolocation.longitude } : null,
        };
        return { ...doc, browser: section as Json };
      },
      'Update browser settings',
    );
  }

  async function setEnabled(on: boolean) {
    const done = await write({ enabled: on });
    if (!done) return;
    if (on && view.allowed_origins.length > 0) void provisioning.install();
    if (!on) provisioning.stop();
  }

  async function addDomain() {
    const entry = typed.trim();
    if (!isValidDomain(entry)) return;
    if (view.allowed_origins.includes(entry)) return setDomainNote('That domain is already in the list.');
    setDomainNote('');
    const first = view.allowed_origins.length === 0;
    const done = await write({ allowed_origins: [...view.allowed_origins, entry] });
    if (!done) return;
    setTyped('');
    if (first && view.enabled && !provisioning.installed) void provisioning.install();
  }

  const valid = typed.trim() !== '' && isValidDomain(typed);
  const domains = view.allowed_origins;
  const busy = run.saving;

  return (
    <SettingsSection
      heading="Browser"
      description="Let this agent drive a real web browser to read and act on the sites you allow. It only works once it’s on, has at least one allowed domain, and the browser has finished installing. A visible window stays the default so you can watch what it does."
    >
      <SwitchRow label="Enable browser" hint="Lets the agent browse the domains you allow once the browser is installed." checked={view.enabled} disabled={busy} onChange={(on) => void setEnabled(on)} />
      {view.enabled && domains.length > 0 && (
        <div className="browser-status" role="status">
          {provisioning.running ? (
            <p className="settings-inline">
              <span className="spinner" aria-hidden="true" /> Installing browser… this downloads ~700 MB the first time.
            </p>
          ) : provisioning.installed ? (
            <p className="save-status is-saved">Browser ready. The agent can browse the domains below.</p>
          ) : (
            <p className="settings-inline">
              <span className="settings-warning">{provisioning.error ? `Browser isn’t ready: ${provisioning.error}` : 'The browser isn’t installed yet, so the agent can’t browse.'}</span>
              <button type="button" className="button button--small" onClick={() => void provisioning.install()}>
                {provisioning.error ? 'Retry' : 'Install browser'}
              </button>
            </p>
          )}
        </div>
      )}
      <SettingsField
        label="Allowed domains"
        hint={
          <>
            The agent may only browse the domains you list here. Enter a domain like <code>example.com</code>, <code>sub.example.com</code>, or a full <code>https://example.com</code>.
          </>
        }
        above={
          domains.length === 0 ? (
            <p className="settings-note">No domains yet. Add one to let the agent browse it.</p>
          ) : (
            <ul className="chip-list" aria-label="Allowed domains">
              {domains.map((domain) => (
                <li key={domain} className="chip">
                  <span className="chip-text">{domain}</span>
                  <button
                    type="button"
                    className="chip-remove"
                    aria-label={`Remove domain ${domain}`}
                    title="Remove domain"
                    disabled={busy}
                    onClick={() => void write({ allowed_origins: domains.filter((d) => d !== domain) })}
                  >
                    ✕
                  </button>
                </li>
              ))}
            </ul>
          )
        }
        error={typed.trim() !== '' && !valid ? 'Enter a domain like example.com.' : undefined}
      >
        <span className="settings-inline">
          <input
            className="field-input field-input--short"
            placeholder="example.com"
            aria-label="Domain to allow"
            value={typed}
            disabled={busy}
            onChange={(event) => {
              setTyped(event.target.value);
              setDomainNote('');
            }}
            onKeyDown={(event) => {
              if (event.key === 'Enter') {
                event.preventDefault();
                void addDomain();
              }
            }}
          />
          <button type="button" className="button button--quiet" disabled={!valid || busy} onClick={() => void addDomain()}>
            Add
          </button>
        </span>
      </SettingsField>
      {view.enabled && domains.length === 0 && <p className="settings-hint">Add a domain to let the agent browse it.</p>}
      {domainNote && <p className="settings-note">{domainNote}</p>}
      <Collapsible summary="Advanced">
        {(
          [
            ['headless', 'Run headless (no visible window)', 'Off by default — a visible window is your main way to watch what the agent does.'],
            ['confirm_actions', 'Ask before every browser action (strict)', 'Off by default. Turn on for a prompt before each click, type, or navigation.'],
            ['vision', 'Vision mode (pixel clicking)', 'Lets the agent click by looking at the page image instead of its structure.'],
          ] as const
        ).map(([key, label, hint]) => (
          <label key={key} className="check-row">
            <input type="checkbox" checked={view[key]} disabled={busy} onChange={(event) => void write({ [key]: event.target.checked })} />
            <span>
              <span className="settings-label">{label}</span>
              <span className="settings-hint">{hint}</span>
            </span>
          </label>
        ))}
        <SettingsField label="Preloaded login state file (optional)" hint="Point at an exported login/session file to start the browser already signed in.">
          <CommitInput
            className="field-input"
            placeholder="Path to a saved browser storage-state file"
            value={storagePath}
            disabled={busy}
            onCommit={(text) => {
              setStoragePath(text);
              const next = text.trim() || null;
              if (next !== stored.storage_state_path) void write({ storage_state_path: next });
            }}
          />
        </SettingsField>
      </Collapsible>
      <RegionPart key={slug} view={view} disabled={busy} write={(change) => void write(change)} />
      <LoginsPart slug={slug} service={service} installed={provisioning.installed} domains={domains} />
      <SaveStatus state={run} slug={slug} />
    </SettingsSection>
  );
}
