import { afterEach, describe, expect, it, vi } from 'vitest';
import { resolveApiBase, buildTargetOf } from './config';
import { ApiError, GatewayInterruptError, errorText, isNotFoundError, roomAddressSlug } from './errors';
import { createTokenReader } from './token';
import { interceptGatewayResponse, loginUrl, logOutOfCloud, redirectToLogin, resetGatewayForTests, useGatewayStore } from './gateway';

describe('resolveApiBase', () => {
  it.each([
    ['desktop', '', 'https://ignored', 'http://127.0.0.1:9410', 'ws://127.0.0.1:9410'],
    ['desktop', '  http://127.0.0.1:9500//  ', '', 'http://127.0.0.1:9500', 'ws://127.0.0.1:9500'],
    ['desktop', '   ', '', 'http://127.0.0.1:9410', 'ws://127.0.0.1:9410'],
    ['web', '', 'https://work.example.org', 'https://work.example.org/api', 'wss://work.example.org/api'],
    ['web', undefined, 'http://localhost:3000', 'http://localhost:3000/api', 'ws://localhost:3000/api'],
    ['web', 'https://svc.example.org/', 'https://page.example.org', 'https://svc.example.org', 'wss://svc.example.org'],
  ] as const)('%s with override %j at %s', (target, override, origin, base, wsBase) => {
    expect(resolveApiBase(target, override, origin)).toEqual({ base, wsBase });
  });

  it('only the value "web" selects the hosted build', () => {
    expect([buildTargetOf('web'), buildTargetOf(''), buildTargetOf('WEB'), buildTargetOf(undefined)]).toEqual([
      'web',
      'desktop',
      'desktop',
      'desktop',
    ]);
  });
});

describe('ApiError', () => {
  it.each([
    [409, '{"detail":"agent is busy"}', 'agent is busy'],
    [409, '{"detail":{"code":"busy"}}', null],
    [500, 'Internal Server Error', null],
    [404, '', null],
    [400, '["detail"]', null],
  ])('status %i with body %j', (status, body, detail) => {
    const error = new ApiError(status, body);
    expect(error).toBeInstanceOf(Error);
    expect(error.name).toBe('ApiError');
    expect(error.status).toBe(status);
    expect(error.message).toBe(`${status}: ${body}`);
    expect(error.detail).toBe(detail);
  });

  it.each([
    ['an answer with a detail', new ApiError(409, '{"detail":"agent is busy"}'), 'agent is busy'],
    ['an answer without one', new ApiError(500, 'boom'), '500: boom'],
    ['an answer whose detail is not text', new ApiError(422, '{"detail":[{"msg":"bad"}]}'), '422: {"detail":[{"msg":"bad"}]}'],
    ['a network failure', new TypeError('Failed to fetch'), 'Failed to fetch'],
    ['a failed shell command', 'no such file', 'no such file'],
    ['an error with no message', new Error(''), 'Could not do that.'],
    ['nothing at all', undefined, 'Could not do that.'],
  ])('views show the detail, else the message, else their own text: %s', (_case, error, shown) => {
    expect(errorText(error, 'Could not do that.')).toBe(shown);
  });

  it('GatewayInterruptError names its status', () => {
    const error = new GatewayInterruptError(503);
    expect([error.name, error.message, error.status]).toEqual(['GatewayInterruptError', 'gateway interrupt (503)', 503]);
  });
});

describe('isNotFoundError', () => {
  it.each([
    [new ApiError(404, 'Not Found'), true],
    [new ApiError(400, '{"detail":"404 not here"}'), false],
    [new Error('404 Not Found'), true],
    [new Error('  404: gone'), true],
    [new Error('4040 items'), false],
    [new Error('error 404'), false],
    ['404', true],
    [{ message: '404 missing' }, true],
    [null, false],
    [undefined, false],
  ])('%o → %s', (error, expected) => {
    expect(isNotFoundError(error)).toBe(expected);
  });
});

describe('roomAddressSlug', () => {
  it.each([
    ['agent:bob', 'bob'],
    ['agent:a:b', 'a:b'],
    ['agent:', null],
    ['user:bob', null],
    ['agent', null],
    ['', null],
    [null, null],
    [undefined, null],
  ])('%j → %j', (address, slug) => {
    expect(roomAddressSlug(address)).toBe(slug);
  });
});

describe('service token', () => {
  function reader(answers: Array<() => Promise<unknown>>, target: 'desktop' | 'web' = 'desktop') {
    const readFromShell = vi.fn(() => (answers.shift() ?? (() => Promise.reject(new Error('exhausted'))))());
    const warn = vi.fn();
    return { tokens: createTokenReader({ target, readFromShell, warn }), readFromShell, warn };
  }

  it('goes without a token until the service wrote one, warning once, then keeps it', async () => {
    const { tokens, readFromShell, warn } = reader([
      () => Promise.reject('read /data/auth/tolved_token.json: not found'),
      () => Promise.reject('read /data/auth/tolved_token.json: not found'),
      () => Promise.resolve('secret-1'),
    ]);
    expect((await tokens.authHeaders({ Accept: 'text/plain' })).has('Authorization')).toBe(false);
    expect(await tokens.withWsToken('ws://127.0.0.1:9410/agents/a/chat?session_slug=main')).toBe(
      'ws://127.0.0.1:9410/agents/a/chat?session_slug=main',
    );
    const headers = await tokens.authHeaders({ Accept: 'text/plain' });
    expect(headers.get('Authorization')).toBe('Bearer secret-1');
    expect(headers.get('Accept')).toBe('text/plain');
    expect(await tokens.read()).toBe('secret-1');
    expect(readFromShell).toHaveBeenCalledTimes(3);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0][0]).toBe('[tolveAuth] could not read tolved token (plain browser or tolved not ready)');
  });

  it('shares one shell call among simultaneous requests', async () => {
    let release: (token: string) => void = () => undefined;
    const { tokens, readFromShell } = reader([() => new Promise((resolve) => (release = resolve))]);
    const both = Promise.all([tokens.read(), tokens.authHeaders()]);
    release('t');
    const [token, headers] = await both;
    expect(token).toBe('t');
    expect(headers.get('Authorization')).toBe('Bearer t');
    expect(readFromShell).toHaveBeenCalledTimes(1);
  });

  it.each([[''], [42], [null]])('an answer of %j is no token', async (answer) => {
    const { tokens, warn } = reader([() => Promise.resolve(answer)]);
    expect(await tokens.read()).toBeNull();
    expect(warn).not.toHaveBeenCalled();
  });

  it('replaces a token already in the socket address', async () => {
    const { tokens } = reader([() => Promise.resolve('new token')]);
    const address = new URL(await tokens.withWsToken('ws://h:1/agents/a/chat?token=old&session_slug=desk-1'));
    expect(address.searchParams.getAll('token')).toEqual(['new token']);
    expect(address.searchParams.get('session_slug')).toBe('desk-1');
  });

  it('a held token is not asked of the shell, nor handed out, until released', async () => {
    const { tokens, readFromShell } = reader([() => Promise.resolve('t')]);
    const release = tokens.hold();
    expect(tokens.hold()).toBe(release);
    let headers: Headers | null = null;
    void tokens.authHeaders().then((h) => (headers = h));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(headers).toBeNull();
    expect(readFromShell).not.toHaveBeenCalled();
    release();
    await vi.waitFor(() => expect(headers?.get('Authorization')).toBe('Bearer t'));
    expect(await tokens.read()).toBe('t');
    expect(readFromShell).toHaveBeenCalledTimes(1);
  });

  it('the hosted build never asks the shell', async () => {
    const { tokens, readFromShell } = reader([() => Promise.resolve('t')], 'web');
    expect(await tokens.read()).toBeNull();
    expect((await tokens.authHeaders()).has('Authorization')).toBe(false);
    expect(readFromShell).not.toHaveBeenCalled();
  });
});

describe('hosted gateway', () => {
  afterEach(() => resetGatewayForTests());

  const sessionChallenge = { 'WWW-Authenticate': 'Session realm="workspace"' };

  it.each([
    ['desktop', 401, sessionChallenge, '', false, { kind: 'ok' }, false],
    ['desktop', 503, {}, '{"state":"provisioning","eta_s":30}', false, { kind: 'ok' }, false],
    ['web', 401, sessionChallenge, '', true, { kind: 'ok' }, true],
    ['web', 401, { 'WWW-Authenticate': 'Bearer' }, '', false, { kind: 'ok' }, false],
    ['web', 503, {}, '{"state":"provisioning","eta_s":30}', true, { kind: 'starting', phase: 'provisioning', etaS: 30 }, false],
    ['web', 503, {}, '{"state":"restarting","eta_s":"soon"}', true, { kind: 'starting', phase: 'restarting', etaS: null }, false],
    ['web', 503, {}, '{"state":"draining"}', false, { kind: 'ok' }, false],
    ['web', 503, {}, '["provisioning"]', false, { kind: 'ok' }, false],
    ['web', 503, {}, 'Service Unavailable', false, { kind: 'ok' }, false],
    ['web', 500, {}, '{"state":"provisioning"}', false, { kind: 'ok' }, false],
  ] as const)('%s build, %i %j %s', async (target, status, headers, body, intercepted, state, navigated) => {
    const navigate = vi.fn();
    const response = new Response(body, { status, headers });
    expect(await interceptGatewayResponse(response, target, navigate)).toBe(intercepted);
    expect(useGatewayStore.getState().state).toEqual(state);
    expect(navigate).toHaveBeenCalledTimes(navigated ? 1 : 0);
    // The caller can still read an answer that was not intercepted.
    expect(await response.text()).toBe(body);
  });

  it.each([
    ['https://app.example.org//', 'https://app.example.org/login?next=https%3A%2F%2Fw.example.org%2Fhome%2F%3Fa%3D1'],
    ['', '/_login?next=https%3A%2F%2Fw.example.org%2Fhome%2F%3Fa%3D1'],
  ])('login address with account service %j', (appUrl, expected) => {
    expect(loginUrl('https://w.example.org/home/?a=1', appUrl)).toBe(expected);
  });

  it('redirects to the login only once in the page life', () => {
    const navigate = vi.fn();
    redirectToLogin(navigate);
    redirectToLogin(navigate);
    expect(navigate).toHaveBeenCalledTimes(1);
    expect(navigate.mock.calls[0][0]).toMatch(/^\/_login\?next=http/);
  });

  it('log-out clears what the browser kept and lands on the login even when the gateway fails', async () => {
    const order: string[] = [];
    const fetchImpl = vi.fn(async (url: RequestInfo | URL, init?: RequestInit) => {
      order.push(`fetch ${String(url)} ${init?.method} ${init?.credentials}`);
      throw new TypeError('Failed to fetch');
    });
    const navigate = vi.fn((address: string) => order.push(`navigate ${address}`));
    await logOutOfCloud({ clearPersistedState: () => order.push('clear'), navigate, fetchImpl });
    const origin = window.location.origin;
    expect(order).toEqual([
      `fetch ${origin}/_logout POST include`,
      'clear',
      `navigate /_login?next=${encodeURIComponent(`${origin}/`)}`,
    ]);
    // A session answer arriving during the log-out does not start a second navigation.
    redirectToLogin(navigate);
    expect(navigate).toHaveBeenCalledTimes(1);
  });

  it('log-out forgets the stored chats by default', async () => {
    localStorage.setItem('tolve-desktop', '{"state":{},"version":1}');
    const navigate = vi.fn();
    await logOutOfCloud({ navigate, fetchImpl: vi.fn(async () => new Response(null, { status: 204 })) });
    expect(localStorage.getItem('tolve-desktop')).toBeNull();
    expect(navigate).toHaveBeenCalledTimes(1);
  });
});
