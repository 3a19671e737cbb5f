// Chat keys: an agent's main chat is keyed by the agent id, a further desktop
// chat by "<agent id>::<desk slug>".

export const MAIN_SESSION_SLUG = 'main';
const DESK_SLUG = /^desk-[0-9a-f]{12}$/;
const SEPARATOR = '::';

export function isDeskSlug(value: unknown): value is string {
  return typeof value === 'string' && DESK_SLUG.test(value);
}

/** Throws on an agent id that is empty or holds "::", and on a slug that is neither main nor a desk slug. */
export function chatKeyOf(agentId: string, slug?: string | null): string {
  if (!agentId || agentId.includes(SEPARATOR)) {
    throw new Error(`chatKeyOf: bad agent id ${JSON.stringify(agentId)}`);
  }
  if (!slug || slug === MAIN_SESSION_SLUG) return agentId;
  if (!isDeskSlug(slug)) throw new Error(`chatKeyOf: not a desktop chat slug ${JSON.stringify(slug)}`);
  return `${agentId}${SEPARATOR}${slug}`;
}

export function agentOfChatKey(key: string): string {
  const at = key.indexOf(SEPARATOR);
  return at < 0 ? key : key.slice(0, at);
}

export function sessionSlugOfChatKey(key: string): string {
  const at = key.indexOf(SEPARATOR);
  return at < 0 ? MAIN_SESSION_SLUG : key.slice(at + SEPARATOR.length);
}

export function isMainChatKey(key: string): boolean {
  return !key.includes(SEPARATOR);
}

export function isChatKeyOfAgent(key: string, agentId: string): boolean {
  return agentOfChatKey(key) === agentId;
}

/** Fills a byte array from the platform's cryptographic random source. */
export type RandomBytes = (count: number) => Uint8Array;

const cryptoBytes: RandomBytes = (count) => crypto.getRandomValues(new Uint8Array(count));

export function mintDeskSlug(randomBytes: RandomBytes = cryptoBytes): string {
  const hex = Array.from(randomBytes(6), (b) => b.toString(16).padStart(2, '0')).join('');
  return `desk-${hex}`;
}
