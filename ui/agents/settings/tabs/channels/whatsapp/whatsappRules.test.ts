import { describe, expect, it } from 'vitest';
import type { WhatsAppRecord } from '../../../../../foundation/api/types';
import {
  addGroup,
  addIdentity,
  collecting,
  crmCaptureText,
  GROUPS_EMPTY,
  launchCommand,
  parseGroupId,
  parseIdentity,
  SENDERS_EMPTY,
  sidecarChip,
  sidecarPort,
  whatsAppFields,
  whatsAppSaveOutcome,
  type CrmCapture,
} from './whatsappRules';

describe('sender identities and group ids', () => {
  it.each([
    ['pn:+52 (181) 123-4567', '+521811234567'],
    ['PN: 5218112345678', '+5218112345678'],
    ['\u200e+49 151 2345678\u202c', '+491512345678'],
    ['lid:74324610425026', 'lid:74324610425026'],
    ['lid:abc', null],
    ['lid: 123', null],
    ['abc', null],
    ['+52 81x', null],
  ])('%j is stored as %j', (text, stored) => {
    expect(parseIdentity(text)).toBe(stored);
  });

  it.each([
    ['group:120363012345678901', 'group:120363012345678901'],
    [' 120363012345678901@g.us ', 'group:120363012345678901'],
    ['5215512345678-1612345678', 'group:5215512345678-1612345678'],
    ['group:12-ab', null],
    ['Garden club', null],
  ])('group %j is stored as %j', (text, stored) => {
    expect(parseGroupId(text)).toBe(stored);
  });

  it('refuses what is not an identity and what is already listed, in the lists’ own words', () => {
    expect(addIdentity(['+521811234567'], 'pn:+52 181 123 4567')).toEqual({ problem: '+521811234567 is already in the list.' });
    expect(addIdentity([], 'lid:abc')).toEqual({ problem: expect.stringMatching(/^“lid:abc” is not an identity the pairing gate can match\./) });
    expect(addIdentity(['+1'], '+2')).toEqual({ list: ['+1', '+2'] });
    expect(addGroup(['group:1'], '1@g.us')).toEqual({ problem: 'group:1 is already in the list.' });
    expect(addGroup([], 'family')).toEqual({ problem: expect.stringMatching(/^“family” is not a WhatsApp group id\./) });
  });
});

describe('the WhatsApp record', () => {
  it('edits the record’s transport when offered, else the first offered one', () => {
    expect(whatsAppFields({ transport: 'sidecar', transports: ['cloud'] }).transport).toBe('cloud');
    expect(whatsAppFields({ transport: 'sidecar' }).transport).toBe('sidecar');
    expect(whatsAppFields({}).crm_capture).toBe(false);
  });

  it.each([
    [{ restart_required: true }, { restartRequired: true, reloadFailed: false }, false],
    [{ restart_required: false, changes: ['x (requires restart)'] }, { restartRequired: false, reloadFailed: false }, true],
    [{ changes: ['whatsapp.enabled updated (requires restart)'] }, { restartRequired: true, reloadFailed: false }, false],
    [{ changes: ['whatsapp.groups updated'] }, { restartRequired: false, reloadFailed: false }, false],
    [{ reload_failed: true, restart_required: false }, { restartRequired: true, reloadFailed: true }, false],
  ])('a save answering %j offers %j (cleared: %s)', (answer, outcome, settled) => {
    expect(whatsAppSaveOutcome(answer)).toEqual({ outcome: { ...outcome, applied: false }, settled });
  });

  const on = whatsAppFields({ enabled: true });
  const off = whatsAppFields({ enabled: false });
  it.each<[string, WhatsAppRecord, typeof on, boolean, boolean, keyof typeof SENDERS_EMPTY]>([
    ['switched on, not saved yet', { enabled: false }, on, false, true, 'restart'],
    ['saved on, restart pending', { enabled: true }, on, true, true, 'restart'],
    ['saved on and live', { enabled: true }, on, false, true, 'collecting'],
    ['saved on, groups on the cloud transport', { enabled: true }, on, false, false, 'off'],
    ['saved off', { enabled: false }, off, false, true, 'off'],
  ])('%s', (_name, saved, edited, pending, needs, state) => {
    expect(collecting(saved, edited, pending, needs)).toBe(state);
    expect(SENDERS_EMPTY[state]).toBeTruthy();
    expect(GROUPS_EMPTY[state]).toBeTruthy();
  });
});

describe('the sidecar card', () => {
  it.each([
    [{ state: 'running', connection: 'open', linked_phone: '+5218112345678' }, 'Connected as +5218112345678', 'ok'],
    [{ state: 'running', connection: 'open' }, 'Connected', 'ok'],
    [{ state: 'running', connection: 'waiting_qr' }, 'Waiting for QR scan', 'idle'],
    [{ state: 'failed', connection: 'close' }, 'Failed', 'bad'],
    [{ state: 'port_busy' }, 'Port in use', 'bad'],
    [{ state: 'logged_out' }, 'Logged out', 'warn'],
    [{ state: 'starting' }, 'Starting…', 'idle'],
    [{ state: 'stopped' }, 'Stopped', 'idle'],
  ])('%j shows %j in %s', (record, text, tone) => {
    expect(sidecarChip(record)).toEqual({ text, tone });
  });

  it.each<[CrmCapture | null, string | null]>([
    [null, null],
    [{ crm: 'not_connected', queued: 3 }, 'CRM: not connected — connect this agent to your CRM first'],
    [{ crm: 'ok', queued: 2, last_error: { code: 'bad_key' } }, 'CRM: 2 waiting — the CRM refused: bad_key'],
    [{ crm: 'ok', queued: 2, deferred: 1, last_error: { status: 404 } }, 'CRM: 2 waiting — this CRM doesn’t take WhatsApp messages yet; 1 set aside to try again'],
    [{ crm: 'ok', queued: 1, last_error: { status: 422 } }, 'CRM: 1 waiting — the CRM refused: 422'],
    [{ crm: 'ok', queued: 1, last_error: { status: 503 } }, 'CRM: 1 waiting — the CRM can’t be reached'],
    [{ crm: 'ok', queued: 1, line: 'unknown' }, 'CRM: 1 waiting — waiting for the WhatsApp number'],
    [{ crm: 'ok', queued: 1 }, 'CRM: 1 waiting — sending'],
    [{ crm: null }, 'CRM: capture starts once the agent restarts'],
    [{ crm: null, deferred: 2 }, 'CRM: every message delivered, except 2 set aside to try again'],
    [{ crm: 'ok', rejected: 1, deferred: 2 }, 'CRM: every message delivered, except 1 the CRM refused and 2 set aside to try again'],
    [{ crm: 'ok' }, 'CRM: every message delivered'],
  ])('CRM capture %j reads %j', (capture, text) => {
    expect(crmCaptureText(capture)).toBe(text);
  });

  it.each([
    ['http://127.0.0.1:8790', '8790'],
    ['http://user@[::1]:3001/hook', '3001'],
    ['http://127.0.0.1', null],
    ['http://127.0.0.1:99999', null],
    ['', null],
  ])('the sidecar address %j names the port %j', (url, port) => {
    expect(sidecarPort(url)).toBe(port);
  });

  it('writes the launch command with its folder quoted and says which parts are placeholders', () => {
    const own = launchCommand({ sidecar_repo_path: "/home/o'neil/sidecar", sidecar_url: 'http://127.0.0.1:8790', webhook_port: 8787 });
    expect(own.command.split(' &&\n')).toEqual([
      "cd '/home/o'\\''neil/sidecar'",
      'export TOLVE_AGENT_WA_URL="http://127.0.0.1:8787/whatsapp/sidecar"',
      'export TOLVE_SIDECAR_PORT="8790" TOLVE_SIDECAR_SECRET="<the shared secret saved above>"',
      'export TOLVE_SIDECAR_GROUPS="1"',
      'npm start',
    ]);
    expect([own.portMissing, own.pathMissing]).toEqual([false, false]);
    const bare = launchCommand({ sidecar_url: 'http://127.0.0.1' });
    expect([bare.portMissing, bare.pathMissing]).toEqual([true, true]);
    expect(bare.command).toContain('TOLVE_SIDECAR_PORT="<no usable port in sidecar_url>"');
  });
});
