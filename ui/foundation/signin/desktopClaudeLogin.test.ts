import { describe, expect, it, vi } from 'vitest';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { desktopClaudeLogin, LOGIN_TEXTS, type DesktopLoginDeps } from './desktopClaudeLogin';
import { INITIAL_LOGIN_STATE, type DesktopClaudeLoginState } from './loginStore';
import { loginStreamLines, OversizedLoginEvent } from './loginStream';
import { safeClaudeLoginUrl } from './safeClaudeLoginUrl';

const BASE = 'http://127.0.0.1:9410';
const ATTEMPT = '0123456789abcdef0123456789abcdef';
const SIGN_IN_URL = `https://claude.ai/oauth/authorize?code=true&state=${ATTEMPT}`;
const ACCOUNT = { loggedIn: true, emailAddress: 'you@example.org', authType: 'claude.ai subscription' };

const line = (event: unknown) => `${JSON.stringify(event)}\n`;
const urlLine = (url = SIGN_IN_URL, attempt_id = ATTEMPT) => line({ type: 'url', url, attempt_id });

/** A body that sends its pieces, then stays open until the request is aborted (or ends when `end`). */
function body(pieces: string[], signal: AbortSignal | null | undefined, end: boolean): ReadableStream<Uint8Array> {
  const encoder = new TextEncoder();
  return new ReadableStream({
    start(controller) {
      for (const piece of pieces) controller.enqueue(encoder.encode(piece));
      if (end) controller.close();
      else signal?.addEventListener('abort', () => controller.error(new DOMException('The request was aborted.', 'AbortError')));
    },
  });
}

const ndjson = (pieces: string[], end = true) => (init: RequestInit) =>
  new Response(body(pieces, init.signal, end), { headers: { 'Content-Type': 'application/x-ndjson' } });

type Handler = (init: RequestInit) => Response | Promise<Response>;

interface Harness {
  deps: DesktopLoginDeps;
  store: StoreApi<DesktopClaudeLoginState>;
  requests: Array<{ path: string; init: RequestInit }>;
  states: DesktopClaudeLoginState[];
  fireTimers: () => void;
  opened: string[];
}

function harness(login: Handler, diagnostics: Handler = () => Response.json({ claude_auth: { loggedIn: false } })): Harness {
  const store = createStore<DesktopClaudeLoginState>()(() => ({ ...INITIAL_LOGIN_STATE }));
  const states: DesktopClaudeLoginState[] = [];
  store.subscribe((state) => states.push(state));
  const requests: Harness['requests'] = [];
  const timers = new Map<number, () => void>();
  let next = 0;
  const opened: string[] = [];
  const deps: DesktopLoginDeps = {
    fetch: vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
      const path = String(input).slice(BASE.length);
      requests.push({ path, init });
      if (path === '/claude/login') return login(init);
      if (path === '/diagnostics') return diagnostics(init);
      if (path === `/claude/login/${ATTEMPT}/code`) return new Response(null, { status: JSON.parse(String(init.body)).code === 'bad' ? 422 : 200 });
      throw new Error(`unexpected request ${path}`);
    }) as typeof fetch,
    setTimer: (run) => {
      timers.set(++next, run);
      return next;
    },
    clearTimer: (handle) => timers.delete(handle as number),
    store,
    openUrl: async (url) => {
      opened.push(url);
      return true;
    },
    log: { warn: vi.fn() },
  };
  const fireTimers = () => {
    for (const [id, run] of [...timers]) {
      timers.delete(id);
      run();
    }
  };
  return { deps, store, requests, states, fireTimers, opened };
}

const headers = () => new Headers({ Authorization: 'Bearer tok' });
const settle = () => new Promise((done) => setTimeout(done, 0));

describe('desktopClaudeLogin', () => {
  it('follows the stream: progress, the address opened in the browser, then the signed-in account', async () => {
    const h = harness(ndjson([line({ type: 'progress', message: 'Starting…' }), urlLine(), line({ type: 'result', ok: true, auth: ACCOUNT })]));
    const result = await desktopClaudeLogin(BASE, headers(), h.deps);

    expect(result).toEqual({ ok: true, auth: ACCOUNT });
    expect(h.opened).toEqual([SIGN_IN_URL]);
    const sent = new Headers(h.requests[0].init.headers);
    expect([h.requests[0].init.method, sent.get('Accept'), sent.get('Authorization')]).toEqual(['POST', 'application/x-ndjson', 'Bearer tok']);
    expect(h.states.some((s) => s.active && s.progress === 'Starting…')).toBe(true);
    expect(h.states.some((s) => s.active && s.url === SIGN_IN_URL && s.submitCode !== null)).toBe(true);
    expect(h.store.getState()).toMatchObject({ active: false, url: null, error: null, cancel: null, submitCode: null });
  });

  it('refuses a second sign-in while one runs', async () => {
    const h = harness(ndjson([]));
    h.store.setState({ active: true });
    expect(await desktopClaudeLogin(BASE, headers(), h.deps)).toEqual({ ok: false, error: LOGIN_TEXTS.alreadyRunning });
    expect(h.requests).toEqual([]);
  });

  it.each([
    ['the service’s error', 409, { error: 'Claude Code is busy.' }, 'Claude Code is busy.'],
    ['the service’s detail', 409, { detail: 'Claude Code is not installed on this computer.' }, 'Claude Code is not installed on this computer.'],
    ['a gateway time-out', 504, null, LOGIN_TEXTS.gatewayTimeout],
    ['any other status', 502, null, LOGIN_TEXTS.failedStatus(502)],
  ])('a refused start gives %s and keeps it for the dialog', async (_case, status, answer, error) => {
    const h = harness(() => (answer ? Response.json(answer, { status }) : new Response('', { status })));
    expect(await desktopClaudeLogin(BASE, headers(), h.deps)).toEqual({ ok: false, error });
    expect(h.store.getState()).toMatchObject({ active: false, error });
    expect(h.requests.map((r) => r.path)).toEqual(['/claude/login']);
  });

  it('a result that failed without a reason gets one', async () => {
    const h = harness(ndjson([urlLine(), line({ type: 'result', ok: false })]));
    expect(await desktopClaudeLogin(BASE, headers(), h.deps)).toEqual({ ok: false, error: LOGIN_TEXTS.failed });
    expect(h.store.getState().error).toBe(LOGIN_TEXTS.failed);
  });

  it.each<[string, Handler, boolean, string]>([
    ['an address on another host', ndjson([urlLine('https://claude.example.com/oauth/authorize?x=1'), line({ type: 'result', ok: true, auth: ACCOUNT })]), false, 'invalid authorization URL'],
    ['an attempt id that is not 32 hex digits', ndjson([urlLine(SIGN_IN_URL, 'ABC'), line({ type: 'result', ok: true, auth: ACCOUNT })]), false, 'invalid authorization URL'],
    ['a line of 70,000 characters', ndjson([`{"type":"progress","message":"${'x'.repeat(70_000)}"}\n`]), false, 'oversized login event'],
    ['a stream that ends before its result', ndjson([urlLine()]), false, 'login stream ended without a result'],
    ['one JSON answer claiming success without an account', () => Response.json({ ok: true }), false, 'invalid login response'],
    ['the same, while Claude did sign in', () => Response.json({ ok: true }), true, 'invalid login response'],
  ])('%s: the diagnostics settle it', async (_case, login, signedIn, reason) => {
    const h = harness(login, () => Response.json({ claude_auth: signedIn ? ACCOUNT : { loggedIn: false } }));
    const result = await desktopClaudeLogin(BASE, headers(), h.deps);

    expect(result).toEqual(signedIn ? { ok: true, auth: ACCOUNT } : { ok: false, error: LOGIN_TEXTS.interruptedButRunning });
    expect(h.requests.at(-1)?.path).toBe('/diagnostics');
    expect(String((h.deps.log.warn as ReturnType<typeof vi.fn>).mock.calls[0][1])).toContain(reason);
    if (reason === 'invalid authorization URL') {
      expect(h.opened).toEqual([]);
      expect(h.states.every((s) => s.url === null)).toBe(true);
    }
  });

  it('gives up after its time with the text that names claude auth login', async () => {
    const h = harness(ndjson([urlLine()], false));
    const pending = desktopClaudeLogin(BASE, headers(), h.deps);
    await settle();
    h.fireTimers();
    expect(await pending).toEqual({ ok: false, error: LOGIN_TEXTS.timedOut });
    expect(h.store.getState()).toMatchObject({ active: false, error: LOGIN_TEXTS.timedOut });
  });

  it('cancelled from the dialog: says so, asks nothing more and leaves no error to show', async () => {
    const h = harness(ndjson([urlLine()], false));
    const pending = desktopClaudeLogin(BASE, headers(), h.deps);
    await settle();
    h.store.getState().cancel?.();
    expect(await pending).toEqual({ ok: false, error: LOGIN_TEXTS.canceled });
    expect(h.requests.map((r) => r.path)).toEqual(['/claude/login']);
    expect(h.store.getState()).toEqual({ ...INITIAL_LOGIN_STATE });
  });

  it('when the service cannot be reached at all, says to reopen Quillmoor', async () => {
    const h = harness(
      () => Promise.reject(new TypeError('Failed to fetch')),
      () => Promise.reject(new TypeError('Failed to fetch')),
    );
    expect(await desktopClaudeLogin(BASE, headers(), h.deps)).toEqual({ ok: false, error: LOGIN_TEXTS.unreachable });
  });

  it('sends a one-time code to the attempt; a refused code fails with its sentence', async () => {
    const h = harness(ndjson([urlLine()], false));
    const pending = desktopClaudeLogin(BASE, headers(), h.deps);
    await settle();
    const submit = h.store.getState().submitCode!;
    await submit('abc-123');
    const sent = h.requests.at(-1)!;
    expect([sent.path, sent.init.body, new Headers(sent.init.headers).get('Content-Type')]).toEqual([
      `/claude/login/${ATTEMPT}/code`,
      '{"code":"abc-123"}',
      'application/json',
    ]);
    await expect(submit('bad')).rejects.toThrow(LOGIN_TEXTS.codeFailed);
    h.store.getState().cancel?.();
    await pending;
  });
});

describe('loginStreamLines', () => {
  async function lines(pieces: Array<string | Uint8Array>, max?: number): Promise<string[]> {
    const encoder = new TextEncoder();
    const stream = new ReadableStream<Uint8Array>({
      start(controller) {
        for (const piece of pieces) controller.enqueue(typeof piece === 'string' ? encoder.encode(piece) : piece);
        controller.close();
      },
    });
    const out: string[] = [];
    for await (const text of loginStreamLines(stream, max)) out.push(text);
    return out;
  }

  it('cuts at line breaks across pieces, drops carriage returns and keeps a last line without a break', async () => {
    expect(await lines(['{"a":', '1}\r\n\n{"b"', ':2}\n{"c":3}'])).toEqual(['{"a":1}', '', '{"b":2}', '{"c":3}']);
  });

  it('joins a character split between two pieces', async () => {
    const bytes = new TextEncoder().encode('“x”\n');
    expect(await lines([bytes.slice(0, 2), bytes.slice(2)])).toEqual(['“x”']);
  });

  it.each([
    ['a line longer than the bound', ['x'.repeat(11), '\n']],
    ['text after the last break longer than the bound', ['ok\n', 'x'.repeat(11)]],
  ])('refuses %s', async (_case, pieces) => {
    await expect(lines(pieces, 10)).rejects.toBeInstanceOf(OversizedLoginEvent);
  });
});

describe('safeClaudeLoginUrl', () => {
  it.each([
    [SIGN_IN_URL, true],
    ['https://claude.com/cai/oauth/authorize?state=1', true],
    ['http://claude.ai/oauth/authorize?state=1', false],
    ['https://claude.ai.evil.example/oauth/authorize?state=1', false],
    ['https://user:pw@claude.ai/oauth/authorize?state=1', false],
    ['https://claude.ai:8443/oauth/authorize?state=1', false],
    ['https://claude.ai/oauth/authorize?state=1#frag', false],
    ['https://claude.ai/oauth/authorize', false],
    ['https://claude.ai/oauth/authorize/other?state=1', false],
    ['https://claude.ai/oauth/authorize?state=1 2', false],
    ['https://claude.ai/oauth/authorize?state=1\u0007', false],
    [`https://claude.ai/oauth/authorize?state=${'a'.repeat(8200)}`, false],
    [42, false],
  ])('%s → %s', (address, safe) => {
    expect(safeClaudeLoginUrl(address)).toBe(safe ? address : null);
  });
});
