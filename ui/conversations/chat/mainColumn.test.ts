import { describe, expect, it } from 'vitest';
import { connectionBanner, contentKind, signInBanner, type SignInInput } from './mainColumn';

const base: SignInInput = { engine: 'claude', engines: {}, authMode: null, authSignedOut: false, authMessage: null, signingIn: false };

describe('sign-in banner', () => {
  it.each([
    ['a Gemini agent whose Google sign-in is connected, with Claude signed out', { engine: 'gemini', engines: { gemini: { connected: true } }, authSignedOut: true }, null],
    ['a Gemini agent signed out', { engine: 'gemini', engines: { gemini: { auth_state: 'signed_out' } } }, 'Connect your Google account to continue.|Connect Gemini|open-providers'],
    ['a Codex agent not connected', { engine: 'codex', engines: { codex: { connected: false } } }, 'Connect your ChatGPT account to continue.|Connect ChatGPT|open-providers'],
    ['Claude signed in', {}, null],
    ['OpenRouter with a message', { authSignedOut: true, authMode: 'openrouter', authMessage: 'no credits' }, 'OpenRouter needs attention — check your key, credits, and model in Settings — no credits|Open Settings|open-providers'],
    ['a missing API key', { authSignedOut: true, authMode: 'api_key', authMessage: 'ignored' }, 'Your Anthropic API key is missing or invalid — update it in Settings|Open Settings|open-providers'],
    ['Claude signed out', { authSignedOut: true }, 'Sign in to Claude to use your agents|Sign in to Claude|claude-login'],
    ['Claude sign-in under way', { authSignedOut: true, signingIn: true }, 'Sign in to Claude to use your agents|Waiting for browser sign in…|claude-login'],
  ] as const)('%s', (_name, patch, expected) => {
    const banner = signInBanner({ ...base, ...patch } as SignInInput);
    expect(banner && `${banner.text}|${banner.button}|${banner.action}`).toBe(expected);
  });

  it('disables the button only while signing in', () => {
    expect(signInBanner({ ...base, authSignedOut: true, signingIn: true })?.disabled).toBe(true);
  });
});

describe('main column', () => {
  const content = { activeRoomId: null, activeSessionSlug: null, archivedChatAgentId: null, activeAgentId: 'ada', agentNotRunning: false };
  it.each([
    ['a room wins over everything', { activeRoomId: 'r1', activeSessionSlug: 'telegram', agentNotRunning: true }, 'room'],
    ['another channel is read-only', { activeSessionSlug: 'telegram' }, 'read-only'],
    ['the main session is the chat', { activeSessionSlug: 'main' }, 'messages'],
    ['an archived chat of this agent', { archivedChatAgentId: 'ada', agentNotRunning: true }, 'archived'],
    ['an archived chat of another agent is not shown', { archivedChatAgentId: 'bruno' }, 'messages'],
    ['an agent not running', { agentNotRunning: true }, 'startup'],
    ['otherwise the messages', {}, 'messages'],
  ])('%s', (_name, patch, kind) => {
    expect(contentKind({ ...content, ...patch })).toBe(kind);
  });

  it.each([
    [{ connected: true, connecting: false, agentNotRunning: false, hasAgent: true }, null],
    [{ connected: false, connecting: true, agentNotRunning: false, hasAgent: true }, 'Reconnecting…'],
    [{ connected: false, connecting: false, agentNotRunning: false, hasAgent: true }, 'Disconnected from agent'],
    [{ connected: false, connecting: false, agentNotRunning: true, hasAgent: true }, null],
    [{ connected: false, connecting: false, agentNotRunning: false, hasAgent: false }, null],
  ])('connection banner for %j', (state, text) => {
    expect(connectionBanner(state)).toBe(text);
  });
});
