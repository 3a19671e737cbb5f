import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../foundation/client/errors';
import { createAndStartAgent, createFailureMessage, nameToSlug, type CreationDeps } from './creation';
import { DEFAULT_PERSONA_AXES } from './identity/personaAxes';

describe('nameToSlug', () => {
  it.each([
    ['  Research Bot 2!  ', 'research-bot-2'],
    ['---', ''],
    ['Café Olé', 'caf-ol'],
    ['日本語', ''],
    ['🤖 Robo', 'robo'],
    ['a__b--c', 'a-b-c'],
  ])('turns %j into %j', (name, slug) => {
    expect(nameToSlug(name)).toBe(slug);
  });
});

describe('createFailureMessage', () => {
  it.each([
    ['the service default detail', new ApiError(409, JSON.stringify({ detail: "agent 'scout' already exists" })), 'An agent named "scout" already exists. Choose a different name.'],
    ['a 409 without detail', new ApiError(409, 'Conflict'), 'An agent named "scout" already exists. Choose a different name.'],
    ['another 409 detail', new ApiError(409, JSON.stringify({ detail: 'Workspace folder is in use.' })), 'Workspace folder is in use.'],
    ['another status, by its detail', new ApiError(500, JSON.stringify({ detail: 'boom' })), 'boom'],
    ['another status without detail', new ApiError(500, 'Internal Server Error'), '500: Internal Server Error'],
    ['a plain error', new Error('A name is required.'), 'A name is required.'],
    ['a text starting with 4090', new Error('4090 things'), '4090 things'],
    ['a thrown string', ' 409 taken', 'An agent named "scout" already exists. Choose a different name.'],
  ])('maps %s', (_case, error, text) => {
    expect(createFailureMessage(error, 'scout')).toBe(text);
  });
});

function deps(overrides: Partial<CreationDeps> = {}) {
  const calls: string[] = [];
  const base: CreationDeps = {
    createAgent: vi.fn(async () => ({ directory: '/agents/scout' })),
    getAgentConfig: vi.fn(async () => ({ name: 'Scout', gemini: { model: 'flash' } })),
    putAgentConfig: vi.fn(async () => ({})),
    startAgent: vi.fn(async () => {
      calls.push('start');
    }),
    setAgentEngine: vi.fn(),
    setAgentOverride: vi.fn(),
  };
  return { ...base, ...overrides, calls };
}

describe('createAndStartAgent', () => {
  it('sends only the filled fields, skips neutral persona axes and starts the agent', async () => {
    const d = deps();
    const result = await createAndStartAgent(
      { name: '  Scout ', emoji: ' 🧭 ', identity: '   ', personaAxes: { ...DEFAULT_PERSONA_AXES } },
      d,
    );
    expect(d.createAgent).toHaveBeenCalledWith({ slug: 'scout', name: 'Scout', emoji: '🧭' });
    expect(d.setAgentEngine).not.toHaveBeenCalled();
    expect(d.setAgentOverride).toHaveBeenCalledWith('scout', { name: 'Scout', emoji: '🧭' });
    expect(result).toEqual({ slug: 'scout', directory: '/agents/scout', started: true });
  });

  it('stores no emoji override for the default robot and no name override for a blank name part', async () => {
    const d = deps();
    await createAndStartAgent({ name: '!!Bot', emoji: '🤖', identity: 'calm' }, d);
    expect(d.createAgent).toHaveBeenCalledWith({ slug: 'bot', name: '!!Bot', emoji: '🤖', identity: 'calm' });
    expect(d.setAgentOverride).toHaveBeenCalledWith('bot', { name: '!!Bot' });
  });

  it('writes the Gemini context limit before starting a gemini agent and records the engine', async () => {
    const d = deps();
    const axes = { ...DEFAULT_PERSONA_AXES, drive: 5 };
    await createAndStartAgent({ name: 'Gem', emoji: '⭐', identity: '', engine: 'gemini', personaAxes: axes }, d);
    expect(d.createAgent).toHaveBeenCalledWith({ slug: 'gem', name: 'Gem', emoji: '⭐', persona_axes: axes, engine: 'gemini' });
    expect(d.setAgentEngine).toHaveBeenCalledWith('gem', 'gemini');
    expect(d.putAgentConfig).toHaveBeenCalledWith(
      'gem',
      { name: 'Scout', gemini: { context_window: 1048576 } },
      { description: 'Set Gemini context limit' },
    );
    expect(d.calls).toEqual(['start']);
  });

  it('counts a failed start as created but not started', async () => {
    const d = deps({ startAgent: vi.fn(async () => Promise.reject(new ApiError(500, 'no runtime'))) });
    const result = await createAndStartAgent({ name: 'Scout', emoji: '', identity: '', engine: 'codex' }, d);
    expect(result).toEqual({ slug: 'scout', directory: '/agents/scout', started: false, startError: '500: no runtime' });
    expect(d.setAgentOverride).toHaveBeenCalledWith('scout', { name: 'Scout' });
  });

  it('rejects an empty slug before calling the service, and passes a refusal on', async () => {
    const d = deps();
    await expect(createAndStartAgent({ name: '---', emoji: '', identity: '' }, d)).rejects.toThrow('A name is required.');
    expect(d.createAgent).not.toHaveBeenCalled();
    const refused = deps({ createAgent: vi.fn(async () => Promise.reject(new ApiError(409, 'taken'))) });
    await expect(createAndStartAgent({ name: 'Scout', emoji: '', identity: '' }, refused)).rejects.toThrow('409: taken');
    expect(refused.startAgent).not.toHaveBeenCalled();
    expect(refused.setAgentOverride).not.toHaveBeenCalled();
  });
});
