import { describe, expect, it, vi } from 'vitest';
import { createForgeSound, FORGE_MUTE_KEY, type ForgeAudioContext } from './forgeSound';

interface Call {
  node: string;
  method: string;
  args: unknown[];
}

// Records what the sounds ask of the audio context, enough to read back tones and envelopes.
function fakeContext(state = 'running') {
  const calls: Call[] = [];
  const param = (node: string, name: string) =>
    new Proxy({} as AudioParam, {
      get: (_target, method: string) => (...args: unknown[]) => calls.push({ node, method: `${name}.${method}`, args }),
    });
  let serial = 0;
  const node = (kind: string): Record<string, unknown> => {
    const id = `${kind}#${(serial += 1)}`;
    const self: Record<string, unknown> = {
      id,
      frequency: param(id, 'frequency'),
      gain: param(id, 'gain'),
      connect: (next: { id: string }) => {
        calls.push({ node: id, method: 'connect', args: [next.id] });
        return next;
      },
      start: (at: number) => calls.push({ node: id, method: 'start', args: [at] }),
      stop: (at: number) => calls.push({ node: id, method: 'stop', args: [at] }),
    };
    return new Proxy(self, {
      set: (target, key: string, value: unknown) => {
        target[key] = value;
        if (key === 'type') calls.push({ node: id, method: 'type', args: [value] });
        return true;
      },
    });
  };
  const ctx = {
    currentTime: 10,
    sampleRate: 1000,
    state,
    destination: { id: 'destination' },
    resume: vi.fn(() => Promise.resolve()),
    createOscillator: () => node('osc'),
    createGain: () => node('gain'),
    createBiquadFilter: () => node('filter'),
    createBufferSource: () => node('noise'),
    createBuffer: (_channels: number, length: number) => {
      const data = new Float32Array(length);
      return { getChannelData: () => data, data };
    },
  };
  return { ctx: ctx as unknown as ForgeAudioContext, calls, resume: ctx.resume };
}

function memoryStorage(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  return {
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => void values.set(key, value),
    values,
  };
}

describe('forge sounds', () => {
  it('plays the chime as four triangle tones 70 ms apart', () => {
    const { ctx, calls } = fakeContext();
    const sound = createForgeSound({ createContext: () => ctx, storage: () => null, random: () => 0.5 });
    sound.chime();
    const starts = calls.filter((c) => c.method === 'start').map((c) => c.args[0] as number);
    expect(starts.map((t) => Math.round((t - 10) * 1000))).toEqual([0, 70, 140, 210]);
    expect(calls.filter((c) => c.method === 'type').map((c) => c.args[0])).toEqual(Array(4).fill('triangle'));
    const freqs = calls.filter((c) => c.method === 'frequency.setValueAtTime').map((c) => c.args[0]);
    expect(freqs).toEqual([1046.5, 1318.5, 1568, 2093]);
  });

  it('shapes the clink from three detuned sines and a faded noise burst through a high-pass', () => {
    const { ctx, calls } = fakeContext();
    // random() = 1 gives the largest upward detune, +1.5 %.
    const sound = createForgeSound({ createContext: () => ctx, storage: () => null, random: () => 1 });
    sound.clink(0.5);
    const freqs = calls.filter((c) => c.method === 'frequency.setValueAtTime').map((c) => c.args[0] as number);
    expect(freqs.slice(0, 3).map((f) => Math.round(f))).toEqual([2677, 4010, 5672]);
    expect(freqs[3]).toBe(1800);
    const peaks = calls
      .filter((c) => c.method === 'gain.exponentialRampToValueAtTime' && (c.args[0] as number) > 0.001)
      .map((c) => c.args);
    expect(peaks).toEqual([
      [0.08, 10.004],
      [0.04, 10.004],
      [0.16 / 6, 10.004],
    ]);
    expect(calls.filter((c) => c.method === 'type').map((c) => c.args[0])).toEqual(['sine', 'sine', 'sine', 'highpass']);
  });

  it('creates no audio context while muted, and primes one once sound is turned on', () => {
    const storage = memoryStorage({ [FORGE_MUTE_KEY]: '1' });
    const { ctx, calls } = fakeContext('suspended');
    const createContext = vi.fn(() => ctx);
    const sound = createForgeSound({ createContext, storage: () => storage, random: Math.random });
    expect(sound.isMuted()).toBe(true);
    sound.primeForgeSound();
    sound.clink(1);
    sound.chime();
    sound.boop();
    expect(createContext).not.toHaveBeenCalled();
    expect(calls).toEqual([]);

    sound.setMuted(false);
    expect(storage.values.get(FORGE_MUTE_KEY)).toBe('0');
    sound.primeForgeSound();
    expect(createContext).toHaveBeenCalledOnce();
    expect((ctx as unknown as { resume: () => void }).resume).toHaveBeenCalled();
  });

  it('stays silent when audio is unavailable or storage refuses, and keeps the mute for the page', () => {
    const throwing = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('denied');
      },
    };
    const createContext = vi.fn(() => {
      throw new Error('no audio');
    });
    const sound = createForgeSound({ createContext, storage: () => throwing, random: Math.random });
    expect(sound.isMuted()).toBe(false);
    expect(() => {
      sound.clink(1);
      sound.chime();
    }).not.toThrow();
    expect(createContext).toHaveBeenCalledOnce();
    sound.setMuted(true);
    expect(sound.isMuted()).toBe(true);
  });
});
