// What the chat's main column shows, as pure rules over the stores' values.

import type { EngineCapabilities } from '../../foundation/frame/deploymentStore';

export type SignInAction = 'open-providers' | 'claude-login';

export interface SignInBanner {
  text: string;
  button: string;
  action: SignInAction;
  disabled: boolean;
}

export interface SignInInput {
  engine: string | undefined;
  engines: EngineCapabilities;
  authMode: string | null;
  authSignedOut: boolean;
  authMessage: string | null;
  signingIn: boolean;
}

/** The banner shown when the active agent cannot run for lack of sign-in, or null. */
export function signInBanner(input: SignInInput): SignInBanner | null {
  const { engine, engines, authMode, authMessage } = input;
  if (engine === 'gemini' || engine === 'codex') {
    const state = engines[engine];
    const signedOut = state?.auth_state === 'signed_out' || state?.connected === false;
    if (!signedOut) return null;
    const account = engine === 'gemini' ? 'Google' : 'ChatGPT';
    const product = engine === 'gemini' ? 'Gemini' : 'ChatGPT';
    return {
      text: `Connect your ${account} account to continue.`,
      button: `Connect ${product}`,
      action: 'open-providers',
      disabled: false,
    };
  }
  if (!input.authSignedOut) return null;
  const withMessage = (text: string) => (authMessage ? `${text} — ${authMessage}` : text);
  if (authMode === 'openrouter') {
    return {
      text: withMessage('OpenRouter needs attention — check your key, credits, and model in Settings'),
      button: 'Open Settings',
      action: 'open-providers',
      disabled: false,
    };
  }
  if (authMode === 'api_key') {
    return {
      text: 'Your Anthropic API key is missing or invalid — update it in Settings',
      button: 'Open Settings',
      action: 'open-providers',
      disabled: false,
    };
  }
  return {
    text: withMessage('Sign in to Claude to use your agents'),
    button: input.signingIn ? 'Waiting for browser sign in…' : 'Sign in to Claude',
    action: 'claude-login',
    disabled: input.signingIn,
  };
}

/**
 * The connection banner: only when the connection is down and the agent is not simply stopped.
 * Before the first roster has named an agent there is no connection to have lost, so no banner.
 */
export function connectionBanner(input: {
  connected: boolean;
  connecting: boolean;
  agentNotRunning: boolean;
  hasAgent: boolean;
}): string | null {
  if (!input.hasAgent || input.connected || input.agentNotRunning) return null;
  return input.connecting ? 'Reconnecting…' : 'Disconnected from agent';
}

export type ContentKind = 'room' | 'read-only' | 'archived' | 'startup' | 'messages';

export interface ContentInput {
  activeRoomId: string | null;
  activeSessionSlug: string | null;
  /** The agent an archived desktop chat belongs to, when one is open. */
  archivedChatAgentId: string | null;
  activeAgentId: string;
  agentNotRunning: boolean;
}

/** The content area's choice, first match wins. */
export function contentKind(input: ContentInput): ContentKind {
  if (input.activeRoomId) return 'room';
  if (input.activeSessionSlug && input.activeSessionSlug !== 'main') return 'read-only';
  if (input.archivedChatAgentId !== null && input.archivedChatAgentId === input.activeAgentId) return 'archived';
  if (input.agentNotRunning) return 'startup';
  return 'messages';
}

export type HeaderStatus = 'working' | 'waiting' | 'idle' | 'disconnected';

/** A question for the user outranks work: the agent is blocked until it is answered, as the sidebar says too. */
export function headerStatus(input: { connected: boolean; working: boolean; waiting: boolean }): HeaderStatus {
  if (!input.connected) return 'disconnected';
  if (input.waiting) return 'waiting';
  return input.working ? 'working' : 'idle';
}
