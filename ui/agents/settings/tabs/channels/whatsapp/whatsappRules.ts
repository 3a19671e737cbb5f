// The WhatsApp section's rules: the edited copy of the record, identities and group ids, what a
// save means for the restart offer, and the words of the sidecar card.

import type { WhatsAppRecord, WhatsAppSaveAnswer, WhatsAppSidecarRecord } from '../../../../../foundation/api/types';
import type { SaveOutcome } from '../../../kit';

export type Transport = 'cloud' | 'sidecar';

export const TRANSPORTS: Record<Transport, { label: string; hint: string }> = {
  cloud: { label: 'Cloud API', hint: 'Meta WhatsApp Business Cloud API' },
  sidecar: { label: 'Sidecar', hint: 'Local Baileys linked device (dev only)' },
};

export interface WhatsAppFields {
  enabled: boolean;
  transport: Transport;
  paired_senders: string[];
  groups: string[];
  listen_only_groups: string[];
  phone_number_id: string;
  verify_token: string;
  sidecar_url: string;
  crm_capture: boolean;
}

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : []);
const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The transports this installation offers, all when the record does not say. */
export function offeredTransports(record: WhatsAppRecord): Transport[] {
  const offered = texts(record.transports).filter((t): t is Transport => t in TRANSPORTS);
  return Array.isArray(record.transports) && offered.length > 0 ? offered : ['cloud', 'sidecar'];
}

export function whatsAppFields(record: WhatsAppRecord): WhatsAppFields {
  const offered = offeredTransports(record);
  const transport = offered.find((t) => t === record.transport) ?? offered[0];
  return {
    enabled: record.enabled === true,
    transport,
    paired_senders: texts(record.paired_senders),
    groups: texts(record.groups),
    listen_only_groups: texts(record.listen_only_groups),
    phone_number_id: text(record.phone_number_id),
    verify_token: text(record.verify_token),
    sidecar_url: text(record.sidecar_url),
    crm_capture: record.crm_capture === true,
  };
}

// ---------------------------------------------------------------------------------------------
// Identities and group ids

// Blanks and the invisible marks that copying a number from a chat app brings along.
const INVISIBLE = /^[\s\u200b-\u200f\u202a-\u202e\u2060-\u2069\ufeff]+|[\s\u200b-\u200f\u202a-\u202e\u2060-\u2069\ufeff]+$/g;

/** The stored form of a sender identity ("+digits" or "lid:digits"), or null when it is not one. */
export function parseIdentity(input: string): string | null {
  let rest = input.replace(INVISIBLE, '');
  if (rest.startsWith('lid:')) return /^lid:\d+$/.test(rest) ? rest : null;
  if (/^pn:/i.test(rest)) rest = rest.slice(3).replace(INVISIBLE, '');
  if (!/^[+\d]/.test(rest)) return null;
  let phone = rest.replace(/[\s()-]/g, '');
  if (!phone.startsWith('+')) phone = `+${phone}`;
  return /^\+\d+$/.test(phone) ? phone : null;
}

/** The stored form of a group id ("group:digits" or "group:digits-digits"), or null. */
export function parseGroupId(input: string): string | null {
  let rest = input.trim();
  if (rest.startsWith('group:')) rest = rest.slice('group:'.length);
  else if (rest.endsWith('@g.us')) rest = rest.slice(0, -'@g.us'.length);
  return /^\d+(-\d+)?$/.test(rest) ? `group:${rest}` : null;
}

const sameAs = (parse: (text: string) => string | null) => (a: string, b: string) => (parse(a) ?? a) === (parse(b) ?? b);

/** Adds a typed identity to the paired senders, or says why not. */
export function addIdentity(list: readonly string[], input: string): { list: string[] } | { problem: string } {
  const identity = parseIdentity(input);
  if (identity === null) {
    return {
      problem: `“${input.trim()}” is not an identity the pairing gate can match. Use a phone number (digits with an optional leading +), or a WhatsApp ID exactly as it appears under “Recently blocked senders” (for example lid:74324610425026).`,
    };
  }
  if (list.some((entry) => sameAs(parseIdentity)(entry, identity))) return { problem: `${identity} is already in the list.` };
  return { list: [...list, identity] };
}

/** Adds a typed group id to the allowed groups, or says why not. */
export function addGroup(list: readonly string[], input: string): { list: string[] } | { problem: string } {
  const id = parseGroupId(input);
  if (id === null) {
    return {
      problem: `“${input.trim()}” is not a WhatsApp group id. Use the id shown under “Recently blocked groups” (for example group:120363012345678901).`,
    };
  }
  if (list.some((entry) => sameAs(parseGroupId)(entry, id))) return { problem: `${id} is already in the list.` };
  return { list: [...list, id] };
}

// ---------------------------------------------------------------------------------------------
// Saving and collecting

/** What a save answer means for the restart offer; `settled` clears it, as nothing waits any more. */
export function whatsAppSaveOutcome(answer: WhatsAppSaveAnswer): { outcome: SaveOutcome; settled: boolean } {
  const reloadFailed = answer.reload_failed === true;
  const required = answer.restart_required;
  const changes = texts(answer.changes);
  const restartRequired =
    reloadFailed || required === true || (typeof required !== 'boolean' && changes.some((change) => change.includes('requires restart')));
  // A failed reload keeps the offer even when the service also says nothing else waits.
  return { outcome: { restartRequired, applied: false, reloadFailed }, settled: required === false && !reloadFailed };
}

export type Collecting = 'restart' | 'collecting' | 'off';

/**
 * Whether an editor lists what the service turned away: it collects while WhatsApp is on in the
 * saved record (and `needs` holds), and waits for a restart while the switch is on and either a
 * restart is pending or WhatsApp is not on in the saved record yet.
 */
export function collecting(saved: WhatsAppRecord, edited: WhatsAppFields, restartPending: boolean, needs = true): Collecting {
  if (edited.enabled && (restartPending || saved.enabled !== true)) return 'restart';
  return saved.enabled === true && needs ? 'collecting' : 'off';
}

export const SENDERS_EMPTY: Record<Collecting, string> = {
  restart: 'Save and restart the agent to start collecting senders.',
  collecting: 'Send a message to this agent’s WhatsApp number, then come back — the sender it arrives from will appear here.',
  off: 'Enable WhatsApp and save to start collecting senders.',
};

export const GROUPS_EMPTY: Record<Collecting, string> = {
  restart: 'Save and restart the agent to start collecting groups.',
  collecting: 'Add this agent’s number to a WhatsApp group and send a message there — the group will appear here.',
  off: 'Use the sidecar transport, enable WhatsApp and save to collect groups.',
};

// ---------------------------------------------------------------------------------------------
// The sidecar card

export const SIDECAR_STATES: Record<string, string> = {
  not_configured: 'Not managed',
  stopped: 'Stopped',
  starting: 'Starting…',
  running: 'Running',
  failed: 'Failed',
  port_busy: 'Port in use',
  logged_out: 'Logged out',
  no_runtime: 'No runtime',
};

export type ChipTone = 'ok' | 'bad' | 'warn' | 'idle';

/** The state chip: what it says and its colour. */
export function sidecarChip(record: WhatsAppSidecarRecord): { text: string; tone: ChipTone } {
  const state = record.state ?? '';
  if (record.connection === 'open') return { text: record.linked_phone ? `Connected as ${record.linked_phone}` : 'Connected', tone: 'ok' };
  const tone: ChipTone = state === 'failed' || state === 'port_busy' ? 'bad' : state === 'logged_out' ? 'warn' : 'idle';
  if (record.connection === 'waiting_qr') return { text: 'Waiting for QR scan', tone };
  return { text: SIDECAR_STATES[state] ?? state, tone };
}

export interface CrmCapture {
  crm?: string | null;
  queued?: number;
  deferred?: number;
  rejected?: number;
  line?: string;
  last_error?: { code?: string | null; status?: number | null } | null;
}

const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** The CRM capture line of the sidecar card, or null when the record has no capture status. */
export function crmCaptureText(capture: CrmCapture | null | undefined): string | null {
  if (!capture || typeof capture !== 'object') return null;
  if (capture.crm === 'not_connected') return 'CRM: not connected — connect this agent to your CRM first';
  const queued = count(capture.queued);
  const deferred = count(capture.deferred);
  const rejected = count(capture.rejected);
  if (queued > 0) {
    const error = capture.last_error;
    const status = typeof error?.status === 'number' ? error.status : null;
    let reason = 'sending';
    if (error?.code) reason = `the CRM refused: ${error.code}`;
    else if (status === 404) reason = 'this CRM doesn’t take WhatsApp messages yet';
    else if (status !== null && status >= 400 && status <= 499) reason = `the CRM refused: ${status}`;
    else if (error) reason = 'the CRM can’t be reached';
    else if (capture.line === 'unknown') reason = 'waiting for the WhatsApp number';
    return `CRM: ${queued} waiting — ${reason}${deferred > 0 ? `; ${deferred} set aside to try again` : ''}`;
  }
  if ((capture.crm === null || capture.crm === undefined) && deferred === 0) return 'CRM: capture starts once the agent restarts';
  const parts = [rejected > 0 ? `${rejected} the CRM refused` : '', deferred > 0 ? `${deferred} set aside to try again` : ''].filter(Boolean);
  return `CRM: every message delivered${parts.length ? `, except ${parts.join(' and ')}` : ''}`;
}

/** The port written in a sidecar address, or null when it names none. */
export function sidecarPort(url: string): string | null {
  const match = /^[a-z][a-z\d+.-]*:\/\/(?:[^@/?#]*@)?(?:\[[^\]]*\]|[^:/?#]*):(\d{1,5})(?:[/?#]|$)/i.exec(url.trim());
  if (!match) return null;
  const port = Number(match[1]);
  return port >= 1 && port <= 65535 ? String(port) : null;
}

const shellQuote = (path: string) => `'${path.replace(/'/g, `'\\''`)}'`;

/** The command that starts the sidecar by hand, and which of its parts are placeholders. */
export function launchCommand(record: WhatsAppRecord): { command: string; portMissing: boolean; pathMissing: boolean } {
  const path = text(record.sidecar_repo_path).trim();
  const port = sidecarPort(text(record.sidecar_url));
  const webhookPort = typeof record.webhook_port === 'number' ? record.webhook_port : 9410;
  const lines = [
    path ? `cd ${shellQuote(path)}` : 'cd <path to your whatsapp-sidecar folder>',
    `export TOLVE_AGENT_WA_URL="http://127.0.0.1:${webhookPort}/whatsapp/sidecar"`,
    `export TOLVE_SIDECAR_PORT="${port ?? '<no usable port in sidecar_url>'}" TOLVE_SIDECAR_SECRET="<the shared secret saved above>"`,
    'export TOLVE_SIDECAR_GROUPS="1"',
    'npm start',
  ];
  return { command: lines.join(' &&\n'), portMissing: port === null, pathMissing: path === '' };
}
