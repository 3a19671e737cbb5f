// Which Claude sign-in addresses the interface shows and opens. The address comes from the
// service's stream; only a plain https address of Anthropic's own sign-in pages gets through.

export const MAX_LOGIN_URL_CHARS = 8192;
/** Anthropic's two Claude web hosts that serve the sign-in page. */
const CLAUDE_SIGN_IN_HOSTS = new Set(['claude.ai', 'claude.com']);
const CLAUDE_SIGN_IN_PATHS = new Set(['/oauth/authorize', '/cai/oauth/authorize']);
// Blanks and control characters of any kind, including the ones a URL parser would strip quietly.
const UNSAFE_CHARACTERS = /[\s\u0000-\u001f\u007f-\u009f]/;

/** The address unchanged when it is safe to show and open, else null. */
export function safeClaudeLoginUrl(address: unknown): string | null {
  if (typeof address !== 'string' || address.length > MAX_LOGIN_URL_CHARS || UNSAFE_CHARACTERS.test(address)) return null;
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  const safe =
    url.protocol === 'https:' &&
    CLAUDE_SIGN_IN_HOSTS.has(url.hostname) &&
    url.username === '' &&
    url.password === '' &&
    url.port === '' &&
    !address.includes('#') &&
    url.search.length > 1 &&
    CLAUDE_SIGN_IN_PATHS.has(url.pathname);
  return safe ? address : null;
}
