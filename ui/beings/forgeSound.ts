// The forge's three sounds, synthesised on the fly: a metallic clink per hammer strike, a rising
// chime and a soft boop when the being appears. No audio files ship with the interface.

export const FORGE_MUTE_KEY = 'quillmoor.forgeSound.muted';

/** The parts of the platform's audio context the sounds use; tests pass a recording fake. */
export interface ForgeAudioContext {
  readonly currentTime: number;
  readonly sampleRate: number;
  readonly state: string;
  readonly destination: AudioNode;
  resume(): Promise<void>;
  createOscillator(): OscillatorNode;
  createGain(): GainNode;
  createBuffer(channels: number, length: number, sampleRate: number): AudioBuffer;
  createBufferSource(): AudioBufferSourceNode;
  createBiquadFilter(): BiquadFilterNode;
}

export interface ForgeSoundDeps {
  /** Makes the audio context; null or a throw means audio is unavailable and the sounds stay silent. */
  createContext: () => ForgeAudioContext | null;
  storage: () => Pick<Storage, 'getItem' | 'setItem'> | null;
  random: () => number;
}

export interface ForgeSound {
  primeForgeSound(): void;
  clink(intensity: number): void;
  chime(): void;
  boop(): void;
  isMuted(): boolean;
  setMuted(muted: boolean): void;
}

const SILENCE = 0.0001;

function envelope(gain: AudioParam, start: number, peak: number, attack: number, end: number): void {
  gain.setValueAtTime(SILENCE, start);
  gain.exponentialRampToValueAtTime(Math.max(peak, SILENCE), start + attack);
  gain.exponentialRampToValueAtTime(SILENCE, end);
}

export function createForgeSound(deps: ForgeSoundDeps): ForgeSound {
  let context: ForgeAudioContext | null = null;
  let unavailable = false;
  let mutedThisPage: boolean | undefined;

  function isMuted(): boolean {
    if (mutedThisPage !== undefined) return mutedThisPage;
    try {
      return deps.storage()?.getItem(FORGE_MUTE_KEY) === '1';
    } catch {
      return false;
    }
  }

  function setMuted(muted: boolean): void {
    mutedThisPage = muted;
    try {
      deps.storage()?.setItem(FORGE_MUTE_KEY, muted ? '1' : '0');
    } catch {
      // A refused write only means the choice lasts until the page reloads.
    }
  }

  function audio(): ForgeAudioContext | null {
    if (isMuted()) return null;
    if (!context && !unavailable) {
      try {
        context = deps.createContext();
      } catch {
        context = null;
      }
      if (!context) unavailable = true;
    }
    if (context && context.state === 'suspended') context.resume().catch(() => {});
    return context;
  }

  // Failures inside a sound never reach the animation: a sound is decoration.
  function play(draw: (ctx: ForgeAudioContext) => void): void {
    try {
      const ctx = audio();
      if (ctx) draw(ctx);
    } catch {
      // Silent by design.
    }
  }

  function tone(ctx: ForgeAudioContext, type: OscillatorType, frequency: number, start: number): OscillatorNode {
    const osc = ctx.createOscillator();
    osc.type = type;
    osc.frequency.setValueAtTime(frequency, start);
    return osc;
  }

  function clink(intensity: number): void {
    play((ctx) => {
      const t = ctx.currentTime;
      [2637, 3951, 5588].forEach((base, i) => {
        const detune = 1 + (deps.random() * 2 - 1) * 0.015;
        const osc = tone(ctx, 'sine', base * detune, t);
        const gain = ctx.createGain();
        envelope(gain.gain, t, (0.16 * intensity) / (i + 1), 0.004, t + (i === 0 ? 0.7 : 0.35));
        osc.connect(gain).connect(ctx.destination);
        osc.start(t);
        osc.stop(t + 0.8);
      });
      const length = Math.max(1, Math.floor(ctx.sampleRate * 0.04));
      const buffer = ctx.createBuffer(1, length, ctx.sampleRate);
      const samples = buffer.getChannelData(0);
      for (let j = 0; j < length; j += 1) samples[j] = (deps.random() * 2 - 1) * (1 - j / length);
      const noise = ctx.createBufferSource();
      noise.buffer = buffer;
      const filter = ctx.createBiquadFilter();
      filter.type = 'highpass';
      filter.frequency.setValueAtTime(1800, t);
      const gain = ctx.createGain();
      gain.gain.setValueAtTime(0.25 * intensity, t);
      noise.connect(filter).connect(gain).connect(ctx.destination);
      noise.start(t);
    });
  }

  function chime(): void {
    play((ctx) => {
      const t = ctx.currentTime;
      [1046.5, 1318.5, 1568, 2093].forEach((frequency, k) => {
        const start = t + 0.07 * k;
        const osc = tone(ctx, 'triangle', frequency, start);
        const gain = ctx.createGain();
        envelope(gain.gain, start, 0.09, 0.01, start + 0.5);
        osc.connect(gain).connect(ctx.destination);
        osc.start(start);
        osc.stop(start + 0.55);
      });
    });
  }

  function boop(): void {
    play((ctx) => {
      const t = ctx.currentTime;
      const osc = tone(ctx, 'sine', 320, t);
      osc.frequency.exponentialRampToValueAtTime(640, t + 0.09);
      const gain = ctx.createGain();
      envelope(gain.gain, t, 0.12, 0.01, t + 0.18);
      osc.connect(gain).connect(ctx.destination);
      osc.start(t);
      osc.stop(t + 0.2);
    });
  }

  return {
    // Called from a click: browsers only let audio start after a user gesture.
    primeForgeSound: () => play(() => {}),
    clink,
    chime,
    boop,
    isMuted,
    setMuted,
  };
}

type AudioContextConstructor = new () => AudioContext;

function platformAudioContext(): ForgeAudioContext | null {
  if (typeof window === 'undefined') return null;
  const scope = window as Window & { webkitAudioContext?: AudioContextConstructor };
  const Ctor: AudioContextConstructor | undefined = window.AudioContext ?? scope.webkitAudioContext;
  return Ctor ? new Ctor() : null;
}

const defaultSound = createForgeSound({
  createContext: platformAudioContext,
  storage: () => (typeof localStorage === 'undefined' ? null : localStorage),
  random: Math.random,
});

export const { primeForgeSound, clink, chime, boop, isMuted, setMuted } = defaultSound;
