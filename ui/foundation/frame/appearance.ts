import { themeWindow, type WindowThemer } from './windowTheme';

export type Appearance = 'system' | 'vulcan' | 'day';
export type ResolvedTheme = 'vulcan' | 'light';

export const APPEARANCES: readonly Appearance[] = ['system', 'vulcan', 'day'];
/** How each choice is named wherever the user picks one. */
export const APPEARANCE_LABELS: Readonly<Record<Appearance, string>> = { system: 'Match system', vulcan: 'Vulcan', day: 'Day' };
export const APPEARANCE_STORAGE_KEY = 'quillmoor.appearance';
const DARK_QUERY = '(prefers-color-scheme: dark)';

export function isAppearance(value: unknown): value is Appearance {
  return typeof value === 'string' && (APPEARANCES as readonly string[]).includes(value);
}

/** `prefersDark` is null when the system preference cannot be queried; that counts as dark. */
export function resolveTheme(choice: Appearance, prefersDark: boolean | null): ResolvedTheme {
  if (choice === 'vulcan') return 'vulcan';
  if (choice === 'day') return 'light';
  return prefersDark === false ? 'light' : 'vulcan';
}

export interface AppearanceEnv {
  /** Gives the storage to mirror the choice into; may throw (storage disabled). */
  storage: () => Pick<Storage, 'setItem'>;
  root: () => HTMLElement;
  matchMedia: ((query: string) => MediaQueryList) | undefined;
  themeWindow: WindowThemer;
}

function defaultEnv(): AppearanceEnv {
  return {
    storage: () => window.localStorage,
    root: () => document.documentElement,
    matchMedia: typeof window.matchMedia === 'function' ? window.matchMedia.bind(window) : undefined,
    themeWindow,
  };
}

function queryDark(env: AppearanceEnv): MediaQueryList | null {
  try {
    return env.matchMedia ? env.matchMedia(DARK_QUERY) : null;
  } catch {
    return null;
  }
}

/**
 * Applies an appearance choice to the page and the shell window. For `system` it keeps following
 * the operating system's preference; the returned function stops that (a no-op otherwise).
 */
export function applyAppearance(choice: Appearance, env: AppearanceEnv = defaultEnv()): () => void {
  try {
    env.storage().setItem(APPEARANCE_STORAGE_KEY, choice);
  } catch {
    // Storage that refuses writes only costs the pre-paint mirror; the theme still applies.
  }
  const query = choice === 'system' ? queryDark(env) : null;
  const apply = (prefersDark: boolean | null) => {
    const theme = resolveTheme(choice, prefersDark);
    env.root().setAttribute('data-theme', theme);
    env.themeWindow(choice, theme);
  };
  apply(query ? query.matches : null);
  if (!query) return () => {};
  const onChange = (event: MediaQueryListEvent) => apply(event.matches);
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}
