import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ApiError } from '../../../foundation/client/errors';
import type { AgentConfigDoc, AgentReloadAnswer, PutAgentConfigOptions } from '../../../foundation/api/types';
import { readFlag } from './configPath';
import { createConfigSaves, type ConfigService } from './configSaves';
import { useAgentConfigDoc } from './useAgentConfigDoc';
import { useDocSetting } from '../kit/useDocSetting';

/** A service holding one document; each write waits until the test lets it answer. */
function fakeService(initial: AgentConfigDoc, refuse: (options: PutAgentConfigOptions) => string | null = () => null) {
  let stored = structuredClone(initial);
  const writes: Array<{ doc: AgentConfigDoc; options: PutAgentConfigOptions }> = [];
  const gates: Array<() => void> = [];
  const service: ConfigService = {
    getAgentConfig: async () => structuredClone(stored),
    putAgentConfig: async (_slug, doc, options = {}): Promise<AgentReloadAnswer> => {
      writes.push({ doc: structuredClone(doc), options });
      await new Promise<void>((release) => gates.push(release));
      const refusal = refuse(options);
      if (refusal) throw new ApiError(422, JSON.stringify({ detail: refusal }));
      stored = structuredClone(doc);
      return { reloaded: { changes: ['updated'] } };
    },
  };
  /** Lets the oldest waiting write answer. */
  const answerNext = async () => {
    await waitFor(() => expect(gates.length).toBeGreaterThan(0));
    await act(async () => gates.shift()?.());
  };
  return { service, writes, answerNext, stored: () => stored };
}

const set = (key: string, value: boolean) => (doc: AgentConfigDoc) => ({ ...doc, [key]: value });

describe('the per-agent save queue', () => {
  it('writes three quick changes in order, each on the newest document', async () => {
    const fake = fakeService({ name: 'Ada', keep: 'me' });
    const saves = createConfigSaves(fake.service);
    const results = [saves.save('ada', set('a', true), 'A'), saves.save('ada', set('b', true), 'B'), saves.save('ada', set('c', true), 'C')];
    for (let i = 0; i < 3; i += 1) await fake.answerNext();
    await Promise.all(results);
    expect(fake.writes.map((w) => [w.options.description, w.doc])).toEqual([
      ['A', { name: 'Ada', keep: 'me', a: true }],
      ['B', { name: 'Ada', keep: 'me', a: true, b: true }],
      ['C', { name: 'Ada', keep: 'me', a: true, b: true, c: true }],
    ]);
  });

  it('goes on after a refused save, which leaves its change out of the document', async () => {
    const fake = fakeService({}, (options) => (options.description === 'B' ? 'b is not allowed' : null));
    const saves = createConfigSaves(fake.service);
    const results = [saves.save('ada', set('a', true), 'A'), saves.save('ada', set('b', true), 'B'), saves.save('ada', set('c', true), 'C')];
    for (let i = 0; i < 3; i += 1) await fake.answerNext();
    const settled = await Promise.allSettled(results);
    expect(settled.map((r) => r.status)).toEqual(['fulfilled', 'rejected', 'fulfilled']);
    expect(fake.stored()).toEqual({ a: true, c: true });
  });

  it('sends the paths a change dropped as the removal list, and announces each save', async () => {
    const fake = fakeService({ claude: { model: 'opus', subagent_model: 'haiku' } });
    const saves = createConfigSaves(fake.service);
    const announced: string[] = [];
    saves.onSaved((slug) => announced.push(slug));
    const saved = saves.save('ada', (doc) => ({ ...doc, claude: { model: 'opus' } }), 'Switch Claude subagent model');
    await fake.answerNext();
    await saved;
    expect(fake.writes[0].options).toEqual({ description: 'Switch Claude subagent model', remove: ['claude.subagent_model'] });
    expect(announced).toEqual(['ada']);
  });
});

describe('settings shown at once and put back when refused', () => {
  it('puts back only the refused one of three quick switches', async () => {
    const fake = fakeService({ a: false, b: false, c: false }, (options) => (options.description === 'Turn on: b' ? 'No b today.' : null));
    const saves = createConfigSaves(fake.service);
    const { result } = renderHook(() => {
      const config = useAgentConfigDoc('ada', fake.service, saves);
      const read = (raw: unknown) => readFlag(raw, false);
      return { config, a: useDocSetting(config, ['a'], read), b: useDocSetting(config, ['b'], read), c: useDocSetting(config, ['c'], read) };
    });
    await waitFor(() => expect(result.current.config.doc).toBeDefined());
    act(() => {
      for (const key of ['a', 'b', 'c'] as const) void result.current[key].set(true, `Turn on: ${key}`);
    });
    expect([result.current.a.value, result.current.b.value, result.current.c.value]).toEqual([true, true, true]);
    for (let i = 0; i < 3; i += 1) await fake.answerNext();
    await waitFor(() => expect(result.current.c.saving).toBe(false));
    expect([result.current.a.value, result.current.b.value, result.current.c.value]).toEqual([true, false, true]);
    expect(result.current.b.error).toBe('No b today.');
    expect(result.current.config.doc).toEqual({ a: true, b: false, c: true });
  });
});
