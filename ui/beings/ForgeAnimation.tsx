import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from 'react';
import { BeingSvg } from './Avatar';
import { CLASSES, resolveBeing, TRAITS } from './data';
import { createForgeRun, type ForgePhase, type ForgeRun } from './forgeRun';
import * as defaultSound from './forgeSound';
import { prefersReducedMotion, usePrefersReducedMotion } from './reducedMotion';
import './forge.css';

export const HEAT_FILTERS = [
  'sepia(.55) saturate(2) brightness(1.15) blur(0px)',
  'sepia(.7) saturate(2.4) brightness(1.35) blur(.8px)',
  'sepia(.8) saturate(2.6) brightness(1.7) blur(2.5px)',
  'sepia(.8) saturate(2.6) brightness(2.2) blur(7px)',
] as const;
const COOL_FILTER = 'sepia(0) saturate(1) brightness(1) blur(0px)';
const SPARK_COLORS = ['#fff6e4', '#ffd491', '#fda763', '#f79147'];

export type ForgeSoundApi = Pick<typeof defaultSound, 'clink' | 'chime' | 'boop' | 'isMuted' | 'setMuted' | 'primeForgeSound'>;

export interface ForgeAnimationProps<T> {
  emoji: string;
  slug: string;
  work: PromiseLike<T> | null | undefined;
  onRevealed?: (value: T) => void;
  onCooled?: (error: unknown) => void;
  height?: number;
  /** The sounds to play; the page's synthesiser unless a test hands in its own. */
  sound?: ForgeSoundApi;
}

type Animatable = HTMLElement & { animate?: HTMLElement['animate'] };

/**
 * The forge: an emoji on an anvil is struck three times and turns into the agent's being. The
 * phases and timers live in a forge run; this view draws each phase and plays the motion.
 */
export function ForgeAnimation<T>({
  emoji,
  slug,
  work,
  onRevealed,
  onCooled,
  height = 260,
  sound = defaultSound,
}: ForgeAnimationProps<T>) {
  const reducedMotion = usePrefersReducedMotion();
  const [phase, setPhase] = useState<ForgePhase>('idle');
  const [muted, setMutedState] = useState(() => sound.isMuted());
  const callbacks = useRef({ onRevealed, onCooled, sound });
  callbacks.current = { onRevealed, onCooled, sound };

  const runRef = useRef<ForgeRun<T> | null>(null);
  if (!runRef.current) {
    runRef.current = createForgeRun<T>({
      schedule: (callback, ms) => window.setTimeout(callback, ms),
      cancel: (handle) => window.clearTimeout(handle as number),
      reducedMotion: prefersReducedMotion,
      sound: {
        clink: (intensity) => callbacks.current.sound.clink(intensity),
        chime: () => callbacks.current.sound.chime(),
        boop: () => callbacks.current.sound.boop(),
      },
      onPhase: setPhase,
      onRevealed: (value) => callbacks.current.onRevealed?.(value),
      onCooled: (error) => callbacks.current.onCooled?.(error),
    });
  }
  const run = runRef.current;

  useEffect(() => {
    run.start(work);
  }, [run, work]);

  useEffect(() => () => run.dispose(), [run]);

  useEffect(() => {
    if (!['heating', 'striking', 'revealing', 'cooling'].includes(phase)) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      run.skip();
    };
    // Capture phase, so the skip happens before a surrounding dialog sees the Escape.
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [phase, run]);

  const K = height / 340;
  const tile = 128 * K;
  const tileTop = 92 * K;
  const tileCentreY = tileTop + tile / 2;
  const being = resolveBeing(emoji, slug);

  const refs = {
    stage: useRef<HTMLDivElement>(null),
    tile: useRef<HTMLDivElement>(null),
    emoji: useRef<HTMLDivElement>(null),
    hammer: useRef<HTMLDivElement>(null),
    blob: useRef<HTMLDivElement>(null),
    being: useRef<HTMLDivElement>(null),
    flash: useRef<HTMLDivElement>(null),
    ring: useRef<HTMLDivElement>(null),
    sparks: useRef<HTMLDivElement>(null),
  };
  const animations = useRef<Animation[]>([]);
  const motionTimers = useRef<number[]>([]);

  const motion = useMotion(refs, animations, motionTimers, { K, tileTop, tile, reducedMotion });

  useLayoutEffect(() => {
    motion.play(phase);
    // The motion of a phase belongs to that phase only.
  }, [phase]);

  const previousEmoji = useRef(emoji);
  useEffect(() => {
    if (previousEmoji.current !== emoji && phase === 'idle') motion.dropIn();
    previousEmoji.current = emoji;
  }, [emoji]);

  useEffect(
    () => () => {
      for (const id of motionTimers.current) window.clearTimeout(id);
      for (const animation of animations.current) animation.cancel();
    },
    [],
  );

  const showEmoji =
    phase === 'idle' || phase === 'heating' || phase === 'striking' || phase === 'cooling' || (phase === 'holding' && reducedMotion);
  const showBeing = phase === 'revealing' || phase === 'revealed';
  const hot = phase === 'heating' || phase === 'striking' || phase === 'holding';
  const tileLook = hot ? 'hot' : showBeing ? 'clear' : 'cold';
  const glowOpacity = phase === 'heating' ? 0.55 : phase === 'striking' || phase === 'holding' ? 0.9 : 0;

  const centred = (size: number, top: number): CSSProperties => ({
    width: size,
    height: size,
    left: `calc(50% - ${size / 2}px)`,
    top,
  });

  function toggleSound() {
    const next = !muted;
    sound.setMuted(next);
    setMutedState(next);
    if (!next) sound.primeForgeSound();
  }

  return (
    <div
      ref={refs.stage}
      className={reducedMotion ? 'forge-stage is-still' : 'forge-stage'}
      style={{ height }}
      data-phase={phase}
      onClick={() => run.skip()}
    >
      <div
        className="forge-glow"
        style={{ ...centred(300 * K, tileCentreY - 150 * K), opacity: glowOpacity }}
        aria-hidden="true"
      />
      <svg
        className="forge-anvil"
        viewBox="0 0 120 70"
        width={260 * K}
        height={152 * K}
        style={{ left: `calc(50% - ${158 * K}px)`, top: tileTop + tile - 21.7 * K }}
        aria-hidden="true"
      >
        <defs>
          <linearGradient id="forge-anvil-steel" x1="0" y1="0" x2="0" y2="1">
            <stop offset="0" stopColor="#4a3d44" />
            <stop offset="1" stopColor="#1c171d" />
          </linearGradient>
        </defs>
        <path
          d="M1 13C12 12 20 10 28 10H113V21C103 22 94 26 90 34V44H100L104 52H46L50 44H60V34C56 28 48 24 36 22C24 20 12 17 1 13Z"
          fill="url(#forge-anvil-steel)"
        />
        <path d="M2 12.6C12 11.6 20 10 28 10H113" fill="none" stroke="#ffd491" strokeOpacity=".35" strokeWidth=".8" />
      </svg>
      <div ref={refs.tile} className={`forge-tile is-${tileLook}`} style={{ ...centred(tile, tileTop), borderRadius: 38 * K }}>
        <div
          ref={refs.emoji}
          className="forge-emoji"
          style={{ fontSize: 66 * K, opacity: showEmoji ? 1 : 0 }}
          aria-hidden="true"
        >
          {emoji}
        </div>
      </div>
      <div
        ref={refs.blob}
        className="forge-blob"
        style={{ ...centred(84 * K, tileCentreY - 42 * K), opacity: phase === 'holding' && !reducedMotion ? 1 : 0 }}
        aria-hidden="true"
      />
      <div
        ref={refs.being}
        className="forge-being"
        style={{ ...centred(tile, tileTop), opacity: showBeing ? 1 : 0 }}
        aria-hidden={!showBeing}
      >
        <BeingSvg being={being} size={tile} variant="full" blink={phase === 'revealed' && !reducedMotion} />
      </div>
      <div ref={refs.flash} className="forge-flash" style={{ ...centred(tile, tileTop), borderRadius: 38 * K }} aria-hidden="true" />
      <div ref={refs.ring} className="forge-ring" style={{ ...centred(tile, tileTop), borderRadius: 38 * K }} aria-hidden="true" />
      <div ref={refs.sparks} className="forge-sparks" style={{ top: tileTop }} aria-hidden="true" />
      <div
        ref={refs.hammer}
        className="forge-hammer"
        style={{
          ...centred(96 * K, tileTop - 76 * K),
          opacity: phase === 'heating' || phase === 'striking' ? 1 : 0,
        }}
        aria-hidden="true"
      >
        <svg viewBox="0 0 96 96" width="100%" height="100%">
          <rect x="42" y="0" width="12" height="62" rx="4" fill="#b8703f" />
          <rect x="44" y="2" width="3" height="58" rx="1.5" fill="#d9925a" opacity=".6" />
          <rect x="16" y="58" width="64" height="26" rx="6" fill="#e9e0d2" />
          <rect x="16" y="58" width="64" height="6" rx="3" fill="#fffaf0" opacity=".7" />
        </svg>
      </div>
      {phase === 'revealed' && (
        <div className="forge-badge">
          {CLASSES[being.klass].name}
          {being.trait ? ` · ${TRAITS[being.trait].name}` : ''}
        </div>
      )}
      <button
        type="button"
        className={muted ? 'forge-sound is-muted' : 'forge-sound'}
        aria-pressed={!muted}
        onClick={(event) => {
          event.stopPropagation();
          toggleSound();
        }}
      >
        Sound
      </button>
    </div>
  );
}

interface MotionRefs {
  stage: RefObject<HTMLDivElement | null>;
  tile: RefObject<HTMLDivElement | null>;
  emoji: RefObject<HTMLDivElement | null>;
  hammer: RefObject<HTMLDivElement | null>;
  blob: RefObject<HTMLDivElement | null>;
  being: RefObject<HTMLDivElement | null>;
  flash: RefObject<HTMLDivElement | null>;
  ring: RefObject<HTMLDivElement | null>;
  sparks: RefObject<HTMLDivElement | null>;
}

interface MotionLayout {
  K: number;
  tileTop: number;
  tile: number;
  reducedMotion: boolean;
}

// The decorative motion, played through the platform's element animations. Where those are
// missing or the user asked for reduced motion, nothing plays and the stage jumps between phases.
function useMotion(
  refs: MotionRefs,
  animations: RefObject<Animation[]>,
  timers: RefObject<number[]>,
  layout: MotionLayout,
) {
  const { K, tile, reducedMotion } = layout;

  function canAnimate(el: HTMLElement | null): el is Animatable {
    return !reducedMotion && !!el && typeof (el as Animatable).animate === 'function';
  }

  function animate(el: HTMLElement | null, keyframes: Keyframe[], options: KeyframeAnimationOptions): void {
    if (!canAnimate(el)) return;
    animations.current.push(el.animate!(keyframes, options));
  }

  function later(ms: number, action: () => void) {
    timers.current.push(window.setTimeout(action, ms));
  }

  function stopAll() {
    for (const id of timers.current) window.clearTimeout(id);
    timers.current = [];
    for (const animation of animations.current) animation.cancel();
    animations.current = [];
  }

  function sparks(count: number, factor: number, fromCentre: boolean, minDeg: number, maxDeg: number) {
    const layer = refs.sparks.current;
    if (!canAnimate(layer)) return;
    for (let i = 0; i < count; i += 1) {
      const spark = document.createElement('span');
      const size = 2 + Math.random() * 3.5;
      spark.className = 'forge-spark';
      spark.style.width = `${size}px`;
      spark.style.height = `${size}px`;
      spark.style.top = `${fromCentre ? tile / 2 : 0}px`;
      const colour = SPARK_COLORS[Math.floor(Math.random() * SPARK_COLORS.length)];
      spark.style.background = colour;
      spark.style.boxShadow = `0 0 6px #fda763`;
      layer.appendChild(spark);
      const angle = ((minDeg + Math.random() * (maxDeg - minDeg)) * Math.PI) / 180;
      const distance = (40 + 100 * Math.random()) * factor * K;
      const dx = Math.cos(angle) * distance;
      const dy = Math.sin(angle) * distance;
      const duration = 450 + Math.random() * 350;
      if (typeof spark.animate !== 'function') {
        spark.remove();
        continue;
      }
      const flight = spark.animate(
        [
          { transform: 'translate(0, 0) scale(1)', opacity: 1 },
          { transform: `translate(${dx * 0.7}px, ${dy * 0.7}px) scale(.8)`, opacity: 1, offset: 0.5 },
          { transform: `translate(${dx}px, ${dy + 60 * K}px) scale(.3)`, opacity: 0 },
        ],
        { duration, easing: 'ease-out', fill: 'forwards' },
      );
      flight.onfinish = () => spark.remove();
      flight.oncancel = () => spark.remove();
      animations.current.push(flight);
    }
  }

  function strike(k: number) {
    const hammer = refs.hammer.current;
    animate(hammer, [{ transform: 'translateY(-14%) rotate(-32deg)' }, { transform: 'translateY(0) rotate(0deg)' }], {
      duration: 110,
      easing: 'ease-in',
      fill: 'forwards',
    });
    later(110, () => {
      sparks(12 + 8 * k, 0.8 + 0.25 * k, false, -170, -10);
      const a = 1 + 0.5 * k;
      animate(
        refs.stage.current,
        [
          { transform: 'translate(0, 0)' },
          { transform: `translate(${-3 * a}px, ${2 * a}px)` },
          { transform: `translate(${3 * a}px, ${-a}px)` },
          { transform: `translate(${-2 * a}px, ${a}px)` },
          { transform: 'translate(0, 0)' },
        ],
        { duration: 190 },
      );
      animate(refs.tile.current, [{ transform: 'scale(1, 1)' }, { transform: 'scale(1.07, .9)' }, { transform: 'scale(1, 1)' }], {
        duration: 210,
        easing: 'ease-out',
      });
      const endScale = [0.94, 0.8, 0.55][k];
      const endOpacity = [1, 0.8, 0][k];
      animate(
        refs.emoji.current,
        [
          { filter: HEAT_FILTERS[k], transform: `scale(${k === 0 ? 1 : [0.94, 0.8][k - 1]})` },
          { transform: 'scale(1.18, .72)', offset: 0.4 },
          { filter: HEAT_FILTERS[k + 1], transform: `scale(${endScale})`, opacity: endOpacity },
        ],
        { duration: 230, fill: 'forwards' },
      );
      if (k >= 1) {
        animate(
          refs.blob.current,
          k === 1
            ? [{ opacity: 0, transform: 'scale(.4)' }, { opacity: 0.5, transform: 'scale(.7)' }]
            : [{ opacity: 0.5, transform: 'scale(.7)' }, { opacity: 1, transform: 'scale(1)' }],
          { duration: 230, fill: 'forwards' },
        );
      }
      animate(hammer, [{ transform: 'translateY(0) rotate(0deg)' }, { transform: 'translateY(-14%) rotate(-32deg)' }], {
        duration: 240,
        easing: 'ease-out',
        fill: 'forwards',
      });
    });
  }

  function play(phase: ForgePhase) {
    // Striking carries on from the heating pose; every other phase starts from a clean stage.
    if (phase !== 'striking') stopAll();
    switch (phase) {
      case 'idle':
        break;
      case 'heating':
        animate(
          refs.hammer.current,
          [
            { opacity: 0, transform: 'translateY(-60%) rotate(-32deg)' },
            { opacity: 1, transform: 'translateY(-14%) rotate(-32deg)' },
          ],
          { duration: 280, easing: 'ease-out', fill: 'forwards' },
        );
        animate(refs.emoji.current, [{ filter: COOL_FILTER }, { filter: HEAT_FILTERS[0] }], { duration: 650, fill: 'forwards' });
        animate(
          refs.tile.current,
          [{ transform: 'translateX(0)' }, { transform: 'translateX(-1.5px)' }, { transform: 'translateX(1.5px)' }, { transform: 'translateX(0)' }],
          { duration: 90, delay: 200, iterations: 6 },
        );
        break;
      case 'striking':
        for (let k = 0; k < 3; k += 1) later(410 * k, () => strike(k));
        break;
      case 'holding':
        animate(refs.blob.current, [{ transform: 'scale(1)' }, { transform: 'scale(1.12)' }, { transform: 'scale(1)' }], {
          duration: 900,
          iterations: Infinity,
        });
        break;
      case 'revealing':
        animate(
          refs.hammer.current,
          [{ opacity: 1 }, { opacity: 0, transform: 'translateY(-80%) rotate(-44deg)' }],
          { duration: 260, fill: 'forwards' },
        );
        animate(refs.flash.current, [{ opacity: 0 }, { opacity: 1, offset: 0.2 }, { opacity: 0 }], { duration: 500 });
        animate(refs.blob.current, [{ opacity: 1, transform: 'scale(1)' }, { opacity: 0, transform: 'scale(1.6)' }], {
          duration: 300,
          fill: 'forwards',
        });
        animate(
          refs.being.current,
          [
            { transform: 'scale(1.6) rotate(-8deg)', opacity: 0 },
            { transform: 'scale(.88) rotate(2deg)', opacity: 1, offset: 0.55 },
            { transform: 'scale(1.04) rotate(0deg)', offset: 0.8 },
            { transform: 'scale(1) rotate(0deg)', opacity: 1 },
          ],
          { duration: 540, easing: 'ease-out' },
        );
        animate(refs.ring.current, [{ opacity: 0.9, transform: 'scale(1)' }, { opacity: 0, transform: 'scale(1.9)' }], {
          duration: 650,
          easing: 'ease-out',
        });
        sparks(30, 1.4, true, -180, 180);
        later(685, () =>
          animate(
            refs.being.current,
            [
              { transform: 'translateY(0) scale(1, 1)' },
              { transform: 'translateY(0) scale(1.08, .9)', offset: 0.15 },
              { transform: `translateY(${-14 * K}px) scale(.94, 1.08)`, offset: 0.5 },
              { transform: 'translateY(0) scale(1.06, .94)', offset: 0.85 },
              { transform: 'translateY(0) scale(1, 1)' },
            ],
            { duration: 460 },
          ),
        );
        break;
      case 'revealed':
        break;
      case 'cooling':
        animate(
          refs.emoji.current,
          [
            { filter: HEAT_FILTERS[3], opacity: 0, transform: 'scale(.55)' },
            { filter: COOL_FILTER, opacity: 1, transform: 'scale(1)' },
          ],
          { duration: 600, fill: 'forwards' },
        );
        animate(refs.blob.current, [{ opacity: 1, transform: 'scale(1)' }, { opacity: 0, transform: 'scale(.5)' }], {
          duration: 600,
          fill: 'forwards',
        });
        break;
    }
  }

  function dropIn() {
    animate(
      refs.emoji.current,
      [
        { transform: 'translateY(-90%) scale(.7)', opacity: 0 },
        { transform: 'translateY(6%) scale(1)', opacity: 1, offset: 0.7 },
        { transform: 'translateY(0) scale(1)', opacity: 1 },
      ],
      { duration: 380, easing: 'ease-in' },
    );
  }

  return { play, dropIn };
}
