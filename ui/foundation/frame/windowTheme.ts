import { getShellBridge } from '../shell';
import type { Appearance, ResolvedTheme } from './appearance';

/** Window background colours the shell paints behind the web view, one per resolved theme. */
export const WINDOW_BACKGROUND: Record<ResolvedTheme, string> = { vulcan: '#17131a', light: '#faf9f7' };

/** The members of the shell bridge that theme the native window. */
export interface WindowThemeBridge {
  setTheme(theme: 'light' | 'dark' | null): Promise<unknown>;
  setBackgroundColor(hex: string): Promise<unknown>;
}

export type WindowThemer = (choice: Appearance, theme: ResolvedTheme) => void;

/**
 * Themes the native window to match the page. Windows draws its own caption colours from the
 * system, so there only the background is set. Failures are logged and otherwise ignored.
 */
export async function themeWindowWith(
  bridge: WindowThemeBridge | null,
  userAgent: string,
  choice: Appearance,
  theme: ResolvedTheme,
): Promise<void> {
  if (!bridge) return;
  try {
    if (!userAgent.includes('Windows')) {
      await bridge.setTheme(choice === 'system' ? null : theme === 'light' ? 'light' : 'dark');
    }
    await bridge.setBackgroundColor(WINDOW_BACKGROUND[theme]);
  } catch (error) {
    console.warn('could not theme the window', error);
  }
}

/** Themes the window of the desktop shell this page runs in; nothing in a plain browser. */
export const themeWindow: WindowThemer = (choice, theme) => {
  void themeWindowWith(getShellBridge(), navigator.userAgent, choice, theme);
};
