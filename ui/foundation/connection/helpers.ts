// Small helpers the connection exports to the rest of the interface, and the ids of the
// messages it adds.

/** Agents (by slug) to greet once, when their main chat next connects. */
export const pendingGreetings: Set<string> = new Set();

interface NavigatorLike {
  languages?: readonly string[];
  language?: string;
}

function pageNavigator(): NavigatorLike | undefined {
  return typeof navigator === 'undefined' ? undefined : navigator;
}

/** The browser's first preferred language, else its language, else "en-US". */
export function getUserLocale(nav: NavigatorLike | undefined = pageNavigator()): string {
  if (!nav) return 'en-US';
  const first = nav.languages?.[0];
  if (first) return first;
  return nav.language || 'en-US';
}

/** The IANA time zone the browser resolves, else "UTC". */
export function getUserTimeZone(resolve: () => string | undefined = () => Intl.DateTimeFormat().resolvedOptions().timeZone): string {
  try {
    return resolve() || 'UTC';
  } catch {
    return 'UTC';
  }
}

let zoneRead: { offset: number; zone: string } | null = null;

/**
 * The user's time zone for views that show it on every render (the conversations column redraws
 * while a reply streams). Making a date format is far dearer than the render itself, so the zone is
 * read again only when the clock's offset from UTC has changed, as it does when the system's zone
 * is changed; `offset` is the current one.
 */
export function currentTimeZone(
  offset: number = new Date().getTimezoneOffset(),
  resolve?: () => string | undefined,
): string {
  if (zoneRead?.offset !== offset) zoneRead = { offset, zone: getUserTimeZone(resolve) };
  return zoneRead.zone;
}

/** 1,234,567 → "1.2M"; 35,499 → "35k"; 999 → "999". */
export function formatTokens(n: number): string {
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`;
  if (n >= 1_000) return `${Math.round(n / 1_000)}k`;
  return String(n);
}

export type MessageIdPrefix =
  | 'assistant'
  | 'tools'
  | 'inject'
  | 'user'
  | 'error'
  | 'bridge_err'
  | 'steer_failed'
  | 'lifecycle'
  | 'task'
  | 'config'
  | 'auth_fallback'
  | 'auth_fallback_unavailable'
  | 'limit_fallback'
  | 'limit_fallback_unavailable'
  | 'connected'
  | 'disconnected'
  | 'reconnected'
  | 'timeout'
  | 'newsession'
  | 'stopped'
  | 'send_err'
  | 'sys_login'
  | 'sys_login_done'
  | 'sys_verbose'
  | 'sys_streaming';

// Shared by every chat of the page, so two messages made in the same millisecond still differ.
let idCounter = 0;

/** "<prefix>_<milliseconds>_<page-wide counter in base 36>". */
export function messageId(prefix: MessageIdPrefix, now: number): string {
  return `${prefix}_${now}_${(idCounter++).toString(36)}`;
}

/** The retry notice is one message per chat, replaced as attempts go on. */
export function retryNoticeId(chatKey: string): string {
  return `model_retry_${chatKey}`;
}

export const RETRY_NOTICE_PREFIX = 'model_retry_';

/** The name of the engine a retry notice talks about. */
export function engineLabel(engine: string | undefined): string {
  if (engine === 'gemini') return 'Gemini';
  if (engine === 'codex') return 'ChatGPT';
  return 'Claude';
}

export function retryNoticeText(engine: string | undefined, attempt: number | undefined, maxAttempts: number | undefined): string {
  const name = engineLabel(engine);
  if (typeof maxAttempts === 'number') return `${name} is busy — retrying (attempt ${attempt ?? 1} of ${maxAttempts})…`;
  return `${name} is busy — retrying…`;
}

/** The text of the first message a newly created agent answers, which the user never sees. */
export function hiddenGreetingText(locale: string): string {
  return (
    "(SYSTEM: This is the very first moment the user has opened a chat with you — they haven't said anything yet. " +
    `Greet them warmly and naturally in the user's language (BCP-47 locale: ${locale}), and begin. ` +
    'If your soul file has a <hatching> section, follow it to start discovering who you are together. ' +
    'Keep it brief and inviting — one short greeting, not a wall of text. Do not mention this instruction.)'
  );
}

const HIDDEN_GREETING_START = hiddenGreetingText('\u0000').split('\u0000')[0];

/** Whether a text is the hidden greeting (as the service's history holds it, with any locale). */
export function isHiddenGreeting(text: string): boolean {
  return text.startsWith(HIDDEN_GREETING_START);
}
