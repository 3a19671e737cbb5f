// The hosted web build sits behind a gateway that may answer for the service: a 401 asking for
// its session sends the page to the login, a 503 while the workspace starts shows the start-up
// overlay. The desktop build never sees either; there these are ordinary failures.

import { create } from 'zustand';
import { APP_URL, BUILD_TARGET, type BuildTarget } from './config';

export type GatewayPhase = 'provisioning' | 'restarting';

export type GatewayState = { kind: 'ok' } | { kind: 'starting'; phase: GatewayPhase; etaS: number | null };

export interface GatewayStore {
  state: GatewayState;
  setState: (state: GatewayState) => void;
}

export const useGatewayStore = create<GatewayStore>()((set) => ({
  state: { kind: 'ok' },
  setState: (state) => set({ state }),
}));

/** The login page, returning to `returnTo` afterwards. */
export function loginUrl(returnTo: string, appUrl: string = APP_URL): string {
  const root = appUrl.replace(/\/+$/, '');
  const page = root !== '' ? `${root}/login` : '/_login';
  return `${page}?next=${encodeURIComponent(returnTo)}`;
}

export type Navigate = (address: string) => void;

const navigateThePage: Navigate = (address) => window.location.assign(address);

let logOutUnderWay = false;
let redirected = false;

/** Sends the page to the login once in its life, and never while a log-out is under way. */
export function redirectToLogin(navigate: Navigate = navigateThePage): void {
  if (logOutUnderWay || redirected) return;
  redirected = true;
  navigate(loginUrl(window.location.href));
}

export interface LogOutOptions {
  /** Forgets the interface's persisted state; the chat store's `clearPersistedState` by default. */
  clearPersistedState?: () => void;
  navigate?: Navigate;
  fetchImpl?: typeof fetch;
}

// Loaded only when someone logs out, so pages without chats do not carry the chat store.
async function clearChatStore(): Promise<void> {
  const { clearPersistedState } = await import('../../conversations/store/useChatStore');
  clearPersistedState();
}

/** Ends the gateway session, forgets what this browser kept and goes to the login page. */
export async function logOutOfCloud(options: LogOutOptions = {}): Promise<void> {
  logOutUnderWay = true;
  const origin = window.location.origin;
  const send = options.fetchImpl ?? fetch;
  try {
    await send(`${origin}/_logout`, { method: 'POST', credentials: 'include' });
  } catch {
    // The session may already be gone; the login page is where we end up either way.
  }
  try {
    if (options.clearPersistedState) options.clearPersistedState();
    else await clearChatStore();
  } catch (failure) {
    console.warn('[logOutOfCloud] could not clear the stored chats', failure);
  } finally {
    (options.navigate ?? navigateThePage)(loginUrl(`${origin}/`));
  }
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * True when the hosted gateway interrupted this answer and the page state changed accordingly.
 * The body is read from a copy, so a caller that gets false can still read the answer.
 */
export async function interceptGatewayResponse(
  response: Response,
  target: BuildTarget = BUILD_TARGET,
  navigate?: Navigate,
): Promise<boolean> {
  if (target !== 'web') return false;
  if (response.status === 401) {
    const challenge = response.headers.get('WWW-Authenticate') ?? '';
    if (!challenge.includes('Session')) return false;
    redirectToLogin(navigate);
    return true;
  }
  if (response.status === 503) {
    let body: unknown = null;
    try {
      body = JSON.parse(await response.clone().text());
    } catch {
      body = null;
    }
    if (!isPlainObject(body)) return false;
    const phase = body.state;
    if (phase !== 'provisioning' && phase !== 'restarting') return false;
    const eta = body.eta_s;
    useGatewayStore.getState().setState({
      kind: 'starting',
      phase,
      etaS: typeof eta === 'number' && Number.isFinite(eta) ? eta : null,
    });
    return true;
  }
  return false;
}

/** Puts the page-life flags back; for tests only. */
export function resetGatewayForTests(): void {
  logOutUnderWay = false;
  redirected = false;
  useGatewayStore.setState({ state: { kind: 'ok' } });
}
