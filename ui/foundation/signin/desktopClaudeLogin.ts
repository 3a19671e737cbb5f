// The desktop Claude sign-in: one streamed request to the service, which announces the sign-in
// address, reports progress, and ends with the result. The page's dialog follows it through the
// sign-in store. This is one of the few calls outside the catalogue: the catalogue's
// `claudeLogin` runs it with the service's base address and the request headers.

import type { ClaudeAccount, ClaudeLoginResult } from '../api/types';
import { openExternalUrl } from '../frame/openExternalUrl';
import { INITIAL_LOGIN_STATE, useDesktopClaudeLogin, type DesktopClaudeLoginState } from './loginStore';
import { loginStreamLines } from './loginStream';
import { safeClaudeLoginUrl } from './safeClaudeLoginUrl';

/** A sign-in gives up after this long. */
export const LOGIN_TIMEOUT_MS = 135_000;
/** How long the diagnostics may take to say whether Claude is signed in after all. */
export const DIAGNOSTICS_TIMEOUT_MS = 5_000;
const ATTEMPT_ID = /^[0-9a-f]{32}$/;

export const LOGIN_TEXTS = {
  alreadyRunning: 'Claude sign-in is already in progress.',
  interrupted: 'Claude sign-in was interrupted. Try again.',
  gatewayTimeout: 'Claude sign-in timed out. Try again and open the sign-in link.',
  failedStatus: (status: number) => `Quillmoor could not start Claude sign-in (HTTP ${status}). Try again.`,
  failed: 'Claude sign-in failed. Try again.',
  canceled: 'Claude sign-in canceled.',
  timedOut: 'Claude sign-in timed out. Try again, or run claude auth login in a terminal.',
  interruptedButRunning: 'Claude sign-in was interrupted, but Quillmoor is running. Try again; if it repeats, quit and reopen Quillmoor.',
  unreachable: 'Could not reach the Quillmoor service. Quit and reopen Quillmoor, then try again.',
  codeFailed: 'Could not submit the code. Check it or cancel and start again.',
} as const;

/** The store as the sign-in drives it. */
export interface LoginStoreApi {
  getState(): DesktopClaudeLoginState;
  setState(partial: Partial<DesktopClaudeLoginState>): void;
}

export interface DesktopLoginDeps {
  fetch: typeof fetch;
  setTimer: (run: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
  store: LoginStoreApi;
  /** Opens the sign-in address in the user's browser. */
  openUrl: (address: string) => Promise<boolean>;
  log: Pick<Console, 'warn'>;
}

export function pageLoginDeps(): DesktopLoginDeps {
  return {
    fetch: (input, init) => fetch(input, init),
    setTimer: (run, ms) => globalThis.setTimeout(run, ms),
    clearTimer: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
    store: useDesktopClaudeLogin,
    openUrl: openExternalUrl,
    log: console,
  };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function account(value: Record<string, unknown>): ClaudeAccount {
  const out: ClaudeAccount = { loggedIn: value.loggedIn === true };
  if (typeof value.emailAddress === 'string') out.emailAddress = value.emailAddress;
  if (typeof value.authType === 'string') out.authType = value.authType;
  return out;
}

class InvalidLoginResponse extends Error {
  constructor(message = 'invalid login response') {
    super(message);
    this.name = 'InvalidLoginResponse';
  }
}

/** A result as the service sends it, checked: a success must come with a signed-in account. */
export function validateLoginResult(value: unknown): ClaudeLoginResult {
  if (!isObject(value) || typeof value.ok !== 'boolean') throw new InvalidLoginResponse();
  const auth = isObject(value.auth) ? value.auth : null;
  if (value.ok && auth?.loggedIn !== true) throw new InvalidLoginResponse();
  const result: ClaudeLoginResult = { ok: value.ok };
  if (auth) result.auth = account(auth);
  if (!value.ok) result.error = typeof value.error === 'string' && value.error !== '' ? value.error : LOGIN_TEXTS.failed;
  return result;
}

async function failedAnswerResult(response: Response): Promise<ClaudeLoginResult> {
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  const text = (member: string) => (isObject(body) && typeof body[member] === 'string' && body[member] !== '' ? (body[member] as string) : null);
  const error =
    text('error') ?? text('detail') ?? (response.status === 504 ? LOGIN_TEXTS.gatewayTimeout : LOGIN_TEXTS.failedStatus(response.status));
  return { ok: false, error };
}

/**
 * Runs one desktop sign-in against the service at `base`. Never throws: every way it can end is a
 * result, and none leaves the store saying a sign-in runs.
 */
export async function desktopClaudeLogin(
  base: string,
  headers: Headers,
  deps: DesktopLoginDeps = pageLoginDeps(),
): Promise<ClaudeLoginResult> {
  const { store } = deps;
  if (store.getState().active) return { ok: false, error: LOGIN_TEXTS.alreadyRunning };

  const request = new AbortController();
  let timedOut = false;
  let cancelled = false;
  const timer = deps.setTimer(() => {
    timedOut = true;
    request.abort();
  }, LOGIN_TIMEOUT_MS);
  store.setState({
    ...INITIAL_LOGIN_STATE,
    active: true,
    cancel: () => {
      cancelled = true;
      request.abort();
    },
  });

  let result: ClaudeLoginResult = { ok: false, error: LOGIN_TEXTS.interrupted };
  try {
    result = await streamedLogin(base, headers, request.signal, deps);
  } catch (failure) {
    if (cancelled) {
      result = { ok: false, error: LOGIN_TEXTS.canceled };
    } else {
      deps.log.warn('[claudeLogin] the sign-in stream failed:', failure);
      result = await settleWithDiagnostics(base, headers, timedOut, deps);
    }
  } finally {
    deps.clearTimer(timer);
    request.abort();
    store.setState({ ...INITIAL_LOGIN_STATE, error: result.ok || cancelled ? null : (result.error ?? null) });
  }
  return result;
}

async function streamedLogin(base: string, headers: Headers, signal: AbortSignal, deps: DesktopLoginDeps): Promise<ClaudeLoginResult> {
  const loginHeaders = new Headers(headers);
  loginHeaders.set('Accept', 'application/x-ndjson');
  const response = await deps.fetch(`${base}/claude/login`, { method: 'POST', headers: loginHeaders, signal });
  if (!response.ok) return failedAnswerResult(response);
  const type = response.headers.get('Content-Type') ?? '';
  if (!type.toLowerCase().startsWith('application/x-ndjson')) return validateLoginResult(await response.json());
  if (!response.body) throw new Error('login stream ended without a result');

  for await (const line of loginStreamLines(response.body)) {
    if (line.trim() === '') continue;
    const event: unknown = JSON.parse(line);
    if (!isObject(event)) continue;
    if (event.type === 'result') return validateLoginResult(event);
    if (event.type === 'url') announceAddress(event, base, headers, deps);
    else if (event.type === 'progress' && typeof event.message === 'string') deps.store.setState({ progress: event.message });
  }
  throw new Error('login stream ended without a result');
}

function announceAddress(event: Record<string, unknown>, base: string, headers: Headers, deps: DesktopLoginDeps): void {
  const url = safeClaudeLoginUrl(event.url);
  const attempt = event.attempt_id;
  if (url === null || typeof attempt !== 'string' || !ATTEMPT_ID.test(attempt)) {
    throw new InvalidLoginResponse('invalid authorization URL');
  }
  const submitCode = async (code: string) => {
    const codeHeaders = new Headers(headers);
    codeHeaders.set('Content-Type', 'application/json');
    const answer = await deps.fetch(`${base}/claude/login/${attempt}/code`, {
      method: 'POST',
      headers: codeHeaders,
      body: JSON.stringify({ code }),
    });
    if (!answer.ok) throw new Error(LOGIN_TEXTS.codeFailed);
  };
  deps.store.setState({ url, submitCode });
  // The browser opens by itself; the dialog offers the link again in case it did not.
  void deps.openUrl(url);
}

/**
 * A stream that broke may still have signed the user in (the browser finished first): the
 * service's diagnostics tell, so a completed sign-in is never reported as failed.
 */
async function settleWithDiagnostics(base: string, headers: Headers, timedOut: boolean, deps: DesktopLoginDeps): Promise<ClaudeLoginResult> {
  const ask = new AbortController();
  const cutOff = deps.setTimer(() => ask.abort(), DIAGNOSTICS_TIMEOUT_MS);
  try {
    const response = await deps.fetch(`${base}/diagnostics`, { headers: new Headers(headers), signal: ask.signal });
    const body: unknown = response.ok ? await response.json().catch(() => null) : null;
    const auth = isObject(body) && isObject(body.claude_auth) ? body.claude_auth : null;
    if (auth?.loggedIn === true) return { ok: true, auth: account(auth) };
    return { ok: false, error: timedOut ? LOGIN_TEXTS.timedOut : LOGIN_TEXTS.interruptedButRunning };
  } catch {
    return { ok: false, error: LOGIN_TEXTS.unreachable };
  } finally {
    deps.clearTimer(cutOff);
  }
}
