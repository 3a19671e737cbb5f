// The service token: asked of the shell, held in memory, never written by the interface.

import { invokeShell } from '../shell/bridge';
import { BUILD_TARGET, type BuildTarget } from './config';

export interface TokenReaderDeps {
  target: BuildTarget;
  /** Runs the shell's `tolved_token`; rejects when there is no shell or no token yet. */
  readFromShell: () => Promise<unknown>;
  warn: (message: string, failure: unknown) => void;
}

export interface TokenReader {
  /** The token, or null when there is none (yet). Concurrent callers share one read. */
  read(): Promise<string | null>;
  /** Copy of the headers plus `Authorization: Bearer <token>` when a token is available. */
  authHeaders(headers?: HeadersInit): Promise<Headers>;
  /** The socket address with `token` set when a token is available. */
  withWsToken(url: string): Promise<string>;
  /**
   * Holds every read until the returned release is called: the start-up gate holds the token while
   * the shell has not yet found the service on its port to be ours. Reads made meanwhile wait.
   */
  hold(): () => void;
}

export function createTokenReader(deps: TokenReaderDeps): TokenReader {
  let shared: Promise<string | null> | null = null;
  let warned = false;
  let held: { until: Promise<void>; release: () => void } | null = null;

  async function readOnce(): Promise<string | null> {
    try {
      const answer = await deps.readFromShell();
      return typeof answer === 'string' && answer !== '' ? answer : null;
    } catch (failure) {
      // Expected in a plain browser and while the service has not written its token yet;
      // one line per page is enough.
      if (!warned) {
        warned = true;
        deps.warn('[tolveAuth] could not read tolved token (plain browser or tolved not ready)', failure);
      }
      return null;
    }
  }

  function read(): Promise<string | null> {
    // The hosted gateway authenticates by its session: there is never a token to read.
    if (deps.target === 'web') return Promise.resolve(null);
    if (held) return held.until.then(read);
    if (shared) return shared;
    const pending = readOnce().then((token) => {
      // A read without a token is dropped so the next request asks the shell again; a token,
      // once read, is kept until the page reloads.
      if (token === null && shared === pending) shared = null;
      return token;
    });
    shared = pending;
    return pending;
  }

  async function authHeaders(headers?: HeadersInit): Promise<Headers> {
    const copy = new Headers(headers);
    const token = await read();
    if (token) copy.set('Authorization', `Bearer ${token}`);
    return copy;
  }

  async function withWsToken(url: string): Promise<string> {
    const token = await read();
    if (!token) return url;
    const address = new URL(url);
    address.searchParams.set('token', token);
    return address.toString();
  }

  function hold(): () => void {
    if (!held) {
      let release = () => {};
      const until = new Promise<void>((resolve) => {
        release = resolve;
      });
      const current = {
        until,
        release: () => {
          if (held === current) held = null;
          release();
        },
      };
      held = current;
    }
    return held.release;
  }

  return { read, authHeaders, withWsToken, hold };
}

const pageTokenReader = createTokenReader({
  target: BUILD_TARGET,
  readFromShell: () => invokeShell('tolved_token'),
  warn: (message, failure) => console.warn(message, failure),
});

export const readServiceToken = pageTokenReader.read;
export const authHeaders = pageTokenReader.authHeaders;
export const withWsToken = pageTokenReader.withWsToken;
export const holdServiceToken = pageTokenReader.hold;
