// The providers tab's status card: which of its cases holds, from the connection's state.

import type { EngineCapabilities } from '../../../../foundation/frame/deploymentStore';

export type StatusTone = 'good' | 'unreachable' | 'signed-out';

export interface ConnectionInput {
  /** The active agent's socket is connected. */
  connected: boolean;
  /** The connection's signed-out flag and message. */
  signedOut: boolean;
  message: string | null;
  hosted: boolean;
  authMode: string | null;
  engines: EngineCapabilities;
}

export interface ConnectionStatus {
  tone: StatusTone;
  heading: string;
  line: string;
}

/** The first case that holds: unreachable, then signed out (by provider), then connected. */
export function connectionStatus(input: ConnectionInput): ConnectionStatus {
  // A ChatGPT or Gemini account keeps agents running whatever Claude says.
  const otherConnected = input.engines.codex?.connected === true || input.engines.gemini?.connected === true;
  const signedOut = input.signedOut && !otherConnected;
  if (!input.connected) {
    return input.hosted
      ? { tone: 'unreachable', heading: 'Can’t reach your workspace', line: 'Your Quillmoor Cloud workspace isn’t answering right now.' }
      : {
          tone: 'unreachable',
          heading: 'Can’t reach Quillmoor’s background service',
          line: 'Running on your computer. The background service may be stopped.',
        };
  }
  if (signedOut) {
    if (input.authMode === 'openrouter') return { tone: 'signed-out', heading: 'OpenRouter needs attention', line: input.message || 'Not signed in to Claude' };
    if (input.hosted && input.authMode !== 'subscription') {
      const line = input.message && !input.message.includes('Claude') ? input.message : 'Add a working key below.';
      return { tone: 'signed-out', heading: 'Your Anthropic API key is missing or invalid', line };
    }
    return { tone: 'signed-out', heading: 'Signed out of Claude', line: input.message || 'Not signed in to Claude' };
  }
  return input.hosted
    ? { tone: 'good', heading: 'Connected to your workspace', line: 'Running in Quillmoor Cloud.' }
    : { tone: 'good', heading: 'Connected', line: 'Running on your computer.' };
}
