import { getShellBridge } from '../shell';

/** The shell's link opener: opens an address in the user's default browser. */
export interface UrlOpener {
  openUrl(url: string): Promise<unknown>;
}

export interface OpenExternalEnv {
  opener: UrlOpener | null;
  openWindow: (url: string, target: string, features: string) => unknown;
}

/**
 * Opens an outside address. Inside the desktop shell it goes to the default browser; in a plain
 * browser it opens a new browsing context that gets neither the opener nor the referrer.
 */
export async function openExternalUrlWith(env: OpenExternalEnv, address: string): Promise<boolean> {
  if (!env.opener) {
    try {
      env.openWindow(address, '_blank', 'noopener,noreferrer');
      return true;
    } catch {
      return false;
    }
  }
  try {
    await env.opener.openUrl(address);
    return true;
  } catch (error) {
    console.warn('openExternalUrl failed', error);
    return false;
  }
}

export function openExternalUrl(address: string): Promise<boolean> {
  return openExternalUrlWith(
    { opener: getShellBridge(), openWindow: (url, target, features) => window.open(url, target, features) },
    address,
  );
}
