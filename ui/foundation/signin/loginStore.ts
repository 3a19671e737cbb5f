import { create } from 'zustand';

/** The desktop Claude sign-in as the page's dialog shows it. One per page. */
export interface DesktopClaudeLoginState {
  /** A sign-in is under way. */
  active: boolean;
  /** The Claude authorization address the service announced, once it has. */
  url: string | null;
  /** The last failure to show. */
  error: string | null;
  /** The service's latest progress line while the sign-in runs. */
  progress: string | null;
  /** Cancels the sign-in under way. */
  cancel: (() => void) | null;
  /** Sends a one-time code; null until the address is known. */
  submitCode: ((code: string) => Promise<void>) | null;
}

export const INITIAL_LOGIN_STATE: DesktopClaudeLoginState = {
  active: false,
  url: null,
  error: null,
  progress: null,
  cancel: null,
  submitCode: null,
};

export const useDesktopClaudeLogin = create<DesktopClaudeLoginState>()(() => ({ ...INITIAL_LOGIN_STATE }));

/** Back to the start: closes the dialog after a failure. */
export function dismissClaudeLogin(): void {
  useDesktopClaudeLogin.setState({ ...INITIAL_LOGIN_STATE });
}
