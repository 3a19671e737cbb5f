// The rules of the Connected apps tab: what the Google section shows for a status, how its
// switches are written into the agent's document, and how the Teams ids are checked.

import type { GoogleRecord, Json, TeamsRecord } from '../../../../foundation/api/types';

export const GOOGLE_SERVICES = [
  { id: 'gmail', label: 'Gmail' },
  { id: 'calendar', label: 'Calendar' },
  { id: 'drive', label: 'Drive' },
  { id: 'docs', label: 'Docs' },
  { id: 'sheets', label: 'Sheets' },
  { id: 'slides', label: 'Slides' },
] as const;

const KNOWN_IDS: readonly string[] = GOOGLE_SERVICES.map((service) => service.id);

/** Where a Google account's owner removes an app's access altogether. */
export const GOOGLE_CONNECTIONS_PAGE = 'https://myaccount.google.com/connections';

/** The origin every Microsoft identity platform sign-in address must have. */
export const MICROSOFT_SIGN_IN_ORIGIN = 'https://login.microsoftonline.com';

/** The redirect address the user registers for the Teams app (any port on localhost is accepted). */
export const TEAMS_REDIRECT = 'http://localhost/quillmoor-teams';

export type GooglePhase = 'in-progress' | 'needs-reconnect' | 'connected' | 'not-connected';

/** A sign-in is under way while one is pending and the agent is not connected or must sign in again. */
export function signInInProgress(status: GoogleRecord): boolean {
  return Boolean(status.pending) && (!status.connected || Boolean(status.needs_reconnect));
}

/** Which of the enabled section's bodies a status calls for. */
export function googlePhase(status: GoogleRecord): GooglePhase {
  if (signInInProgress(status)) return 'in-progress';
  if (status.needs_reconnect) return 'needs-reconnect';
  if (status.connected) return 'connected';
  return 'not-connected';
}

/** Turned off while the sign-in is kept. */
export function googlePaused(enabled: boolean, status: GoogleRecord): boolean {
  return !enabled && Boolean(status.connected);
}

export interface GoogleConfig {
  enabled: boolean | null;
  services: string[];
}

function textList(raw: Json | undefined): string[] | null {
  return Array.isArray(raw) ? raw.filter((item): item is string => typeof item === 'string') : null;
}

function member(raw: Json | undefined): { [key: string]: Json } {
  return typeof raw === 'object' && raw !== null && !Array.isArray(raw) ? raw : {};
}

/** The `google` member of the document: `enabled` when stored, and the services (all six when missing). */
export function readGoogleConfig(raw: Json | undefined): GoogleConfig {
  const google = member(raw);
  return {
    enabled: typeof google.enabled === 'boolean' ? google.enabled : null,
    services: textList(google.services) ?? [...KNOWN_IDS],
  };
}

/** The member with the switch written: `services` filled with all six when it was missing. */
export function withGoogleEnabled(fresh: Json | undefined, enabled: boolean): Json {
  const google = member(fresh);
  return { ...google, enabled, services: textList(google.services) ?? [...KNOWN_IDS] };
}

/** The six known ids in their fixed order, each on or off, then every other id already stored. */
export function servicesAfterToggle(stored: readonly string[], id: string, on: boolean): string[] {
  const known = KNOWN_IDS.filter((known) => (known === id ? on : stored.includes(known)));
  const others = stored.filter((other, index) => !KNOWN_IDS.includes(other) && stored.indexOf(other) === index);
  return [...known, ...others];
}

/** The member with one service toggled; `enabled` is kept, and true when it was missing. */
export function withGoogleService(fresh: Json | undefined, id: string, on: boolean): Json {
  const google = member(fresh);
  const stored = textList(google.services) ?? [...KNOWN_IDS];
  return { ...google, enabled: typeof google.enabled === 'boolean' ? google.enabled : true, services: servicesAfterToggle(stored, id, on) };
}

export function stillUsedLine(names: readonly string[] | undefined): string | null {
  return names && names.length > 0 ? `These agents still use this Google account: ${names.join(', ')}.` : null;
}

// ------------------------------------------------------------------------------------- Teams

const GUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
// A tenant is named by its id or by one of its verified domains (contoso.onmicrosoft.com).
const TENANT_DOMAIN = /^(?=.{4,253}$)([a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,63}$/i;

export interface TeamsIdProblems {
  tenant: string | null;
  client: string | null;
}

/** Why the typed ids cannot be used, per field; both null when they can. */
export function teamsIdProblems(tenantTyped: string, clientTyped: string): TeamsIdProblems {
  const tenant = tenantTyped.trim();
  const client = clientTyped.trim();
  return {
    tenant:
      tenant === ''
        ? 'Enter the directory (tenant) ID.'
        : GUID.test(tenant) || TENANT_DOMAIN.test(tenant)
          ? null
          : 'Enter the directory (tenant) ID from the app registration’s overview, like 72f988bf-86f1-41af-91ab-2d7cd011db47, or the tenant’s domain.',
    client:
      client === ''
        ? 'Enter the application (client) ID.'
        : GUID.test(client)
          ? null
          : 'Enter the application (client) ID from the app registration’s overview, like 04b07795-8ddb-461a-bbee-02f9e1bf7b46.',
  };
}

/** Whether a sign-in address comes from Microsoft's identity platform, over HTTPS. */
export function isMicrosoftSignIn(address: string | undefined): address is string {
  if (!address) return false;
  try {
    return new URL(address).origin === MICROSOFT_SIGN_IN_ORIGIN;
  } catch {
    return false;
  }
}

export interface StatusLine {
  text: string;
  tone: 'connected' | 'warning' | 'waiting';
}

/** The lines that say where the Teams connection stands. */
export function teamsStatusLines(status: TeamsRecord): StatusLine[] {
  const lines: StatusLine[] = [];
  if (status.connected) lines.push({ text: status.account ? `Connected as ${status.account}` : 'Connected', tone: 'connected' });
  if (status.needs_reconnect)
    lines.push({ text: status.account ? `Sign in again to restore access for ${status.account}.` : 'Sign in again to restore access.', tone: 'warning' });
  if (status.pending) lines.push({ text: 'Finish signing in to Microsoft in your browser on this computer.', tone: 'waiting' });
  return lines;
}
