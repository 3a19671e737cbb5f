// Where the service is and which build this is. Fixed for the life of the page.

export type BuildTarget = 'desktop' | 'web';

/** The loopback address the desktop shell starts the service on. */
export const DESKTOP_API_BASE = 'http://127.0.0.1:9410';

export interface ApiBase {
  base: string;
  wsBase: string;
}

export function buildTargetOf(setting: string | undefined): BuildTarget {
  return setting === 'web' ? 'web' : 'desktop';
}

/**
 * An explicit override wins (trimmed, trailing slashes dropped); the hosted web build reaches the
 * service under its own origin; everything else talks to the loopback service.
 */
export function resolveApiBase(target: BuildTarget, override: string | undefined | null, origin: string): ApiBase {
  const explicit = (override ?? '').trim().replace(/\/+$/, '');
  let base: string;
  if (explicit !== '') base = explicit;
  else if (target === 'web') base = `${origin}/api`;
  else base = DESKTOP_API_BASE;
  return { base, wsBase: base.replace(/^http/, 'ws') };
}

function pageOrigin(): string {
  return typeof window !== 'undefined' && window.location ? window.location.origin : '';
}

// The build replaces each `import.meta.env.<SETTING>` text by its value, so the settings must be
// named in full here. Under the test runner they may be undefined.
const targetSetting: string | undefined = import.meta.env.QUILLMOOR_TARGET;
const apiBaseSetting: string | undefined = import.meta.env.TOLVE_API_BASE;
const appUrlSetting: string | undefined = import.meta.env.QUILLMOOR_APP_URL;

export const BUILD_TARGET: BuildTarget = buildTargetOf(targetSetting);

const resolved = resolveApiBase(BUILD_TARGET, apiBaseSetting, pageOrigin());

export const BASE: string = resolved.base;
export const WS_BASE: string = resolved.wsBase;

/** The account web service's address for the login page (hosted web build), or empty. */
export const APP_URL: string = appUrlSetting ?? '';
