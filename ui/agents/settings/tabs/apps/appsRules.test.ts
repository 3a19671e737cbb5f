import { describe, expect, it } from 'vitest';
import type { GoogleRecord } from '../../../../foundation/api/types';
import { googlePaused, googlePhase, isMicrosoftSignIn, servicesAfterToggle, teamsIdProblems, withGoogleEnabled, withGoogleService } from './appsRules';

const SIX = ['gmail', 'calendar', 'drive', 'docs', 'sheets', 'slides'];

describe('the Google section’s state', () => {
  it.each<[string, GoogleRecord, ReturnType<typeof googlePhase>]>([
    ['a sign-in under way, not connected', { pending: true, connected: false }, 'in-progress'],
    ['a sign-in under way to reconnect', { pending: true, connected: true, needs_reconnect: true }, 'in-progress'],
    ['pending but already connected (another attempt’s leftovers)', { pending: true, connected: true }, 'connected'],
    ['needs a reconnect', { connected: true, needs_reconnect: true, reason: 'Access was revoked.' }, 'needs-reconnect'],
    ['connected', { connected: true, account: 'you@example.org' }, 'connected'],
    ['not connected', { connected: false }, 'not-connected'],
    ['an empty answer', {}, 'not-connected'],
  ])('%s', (_case, status, phase) => {
    expect(googlePhase(status)).toBe(phase);
  });

  it.each([
    [false, { connected: true }, true],
    [false, { connected: false }, false],
    [true, { connected: true }, false],
  ])('off=%s with %j is paused: %s', (enabled, status, paused) => {
    expect(googlePaused(enabled, status)).toBe(paused);
  });
});

describe('writing the Google member', () => {
  it.each<[string, string[], string, boolean, string[]]>([
    ['off keeps the fixed order', SIX, 'drive', false, ['gmail', 'calendar', 'docs', 'sheets', 'slides']],
    ['on goes to its place, not the end', ['slides', 'gmail'], 'drive', true, ['gmail', 'drive', 'slides']],
    ['ids outside the six stay, after them', ['tasks', 'gmail', 'keep', 'calendar'], 'gmail', false, ['calendar', 'tasks', 'keep']],
    ['a repeated outside id is kept once', ['tasks', 'tasks'], 'docs', true, ['docs', 'tasks']],
  ])('%s', (_case, stored, id, on, written) => {
    expect(servicesAfterToggle(stored, id, on)).toEqual(written);
  });

  it('fills what is missing: all six services with the switch, enabled true with a service', () => {
    expect(withGoogleEnabled(undefined, true)).toEqual({ enabled: true, services: SIX });
    expect(withGoogleEnabled({ enabled: true, services: ['gmail'], note: 'kept' }, false)).toEqual({ enabled: false, services: ['gmail'], note: 'kept' });
    expect(withGoogleService({ services: ['gmail'] }, 'docs', true)).toEqual({ enabled: true, services: ['gmail', 'docs'] });
    expect(withGoogleService({ enabled: false }, 'gmail', false)).toEqual({ enabled: false, services: SIX.slice(1) });
  });
});

describe('the Teams ids', () => {
  const GUID = '72f988bf-86f1-41af-91ab-2d7cd011db47';
  it.each<[string, string, string, boolean, boolean]>([
    ['both ids, padded', ` ${GUID} `, ` ${GUID.toUpperCase()} `, true, true],
    ['a tenant domain', 'contoso.onmicrosoft.com', GUID, true, true],
    ['empty fields', '  ', '', false, false],
    ['a path in the tenant', '../common', GUID, false, true],
    ['a name as the client', GUID, 'my app', true, false],
  ])('%s', (_case, tenant, client, tenantOk, clientOk) => {
    const problems = teamsIdProblems(tenant, client);
    expect(problems.tenant === null).toBe(tenantOk);
    expect(problems.client === null).toBe(clientOk);
  });

  it.each([
    ['https://login.microsoftonline.com/common/oauth2/v2.0/authorize?x=1', true],
    ['http://login.microsoftonline.com/common', false],
    ['https://login.microsoftonline.com.evil.example/', false],
    ['https://evil.example/?https://login.microsoftonline.com', false],
    ['not an address', false],
  ])('%s is a Microsoft sign-in: %s', (address, ok) => {
    expect(isMicrosoftSignIn(address)).toBe(ok);
  });
});
