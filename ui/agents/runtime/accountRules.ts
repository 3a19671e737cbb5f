// Rules shared by the ChatGPT and Gemini account panels: what the records mean, which sign-in
// address may be opened, and which of several overlapping answers counts.
import type { CodexAccount, EngineState, GeminiAccount } from '../../foundation/api/types';

/** The ChatGPT account record with the members the panel reads beyond the catalogue's type. */
export type CodexRecord = CodexAccount & {
  available?: boolean;
  error?: string | null;
  cli?: { path?: string | null; version?: string | null; source?: string | null; state?: string; message?: string | null } | null;
};

export type GeminiRecord = GeminiAccount & { tier?: string | null; error?: string | null };

export const SIGN_IN_STATES = ['starting', 'waiting', 'verifying', 'ready'] as const;
const POLLING_STATES = new Set(['starting', 'waiting', 'verifying']);
export const ACCOUNT_POLL_MS = 1500;

export function inCodexSignIn(record: CodexRecord | null): boolean {
  return !!record?.state && (SIGN_IN_STATES as readonly string[]).includes(record.state);
}

export function codexNeedsPolling(record: CodexRecord | null): boolean {
  return !!record && (POLLING_STATES.has(record.state ?? '') || record.cleanup_pending === true);
}

/** The command-line tool can sign in when there is no tool record or the tool is compatible. */
export function codexToolUsable(record: CodexRecord | null): boolean {
  return !record?.cli || record.cli.state === 'compatible';
}

export function codexInstallLabel(record: CodexRecord | null): string {
  const source = record?.cli?.source;
  if (source === 'configured' || source === 'environment') return 'Check Codex compatibility';
  return codexToolUsable(record) ? 'Check for Codex updates' : 'Install Codex CLI';
}

const CHATGPT_SIGN_IN_HOST = 'auth.openai.com';

/**
 * Only a plain https address of the ChatGPT sign-in service's authorize page may be opened: no
 * credentials, port or fragment, and not absurdly long.
 */
export function acceptCodexAuthUrl(address: string | null | undefined): boolean {
  if (!address || address.length > 8192) return false;
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  return (
    url.protocol === 'https:' &&
    url.hostname === CHATGPT_SIGN_IN_HOST &&
    url.pathname === '/oauth/authorize' &&
    url.username === '' &&
    url.password === '' &&
    url.port === '' &&
    url.hash === '' &&
    !address.includes('#')
  );
}

/** What an applied account record says about its runtime, for the deployment store. */
export function capabilityFrom(record: { available?: boolean; connected?: boolean; error?: string | null }): EngineState {
  return {
    available: record.available,
    connected: record.connected,
    auth_state: record.connected ? 'ok' : 'signed_out',
    reason: record.available ? null : (record.error ?? null),
  };
}

/**
 * Numbers a panel's requests so only the latest answer is applied; closing the panel
 * invalidates every request still out.
 */
export function createRequestGate() {
  let latest = 0;
  return {
    next: () => (latest += 1),
    isLatest: (ticket: number) => ticket === latest,
    invalidate: () => {
      latest += 1;
    },
  };
}
