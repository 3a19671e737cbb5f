// The forge's phases and timings, free of React and of the page: timers, reduced motion and the
// sounds are handed in, so the whole sequence can be stepped through with a fake clock.

export type ForgePhase = 'idle' | 'heating' | 'striking' | 'holding' | 'revealing' | 'revealed' | 'cooling';

export const HEAT_MS = 620;
export const STRIKE_CLINKS: ReadonlyArray<readonly [delayMs: number, intensity: number]> = [
  [110, 0.7],
  [520, 0.85],
  [930, 1.0],
];
export const STRIKES_END_MS = 1230;
export const REVEAL_BOOP_MS = 715;
export const REVEAL_MS = 1300;
export const REVEAL_REDUCED_MS = 250;
export const COOL_MS = 600;
export const COOL_REDUCED_MS = 250;

export interface ForgeRunDeps<T> {
  schedule(callback: () => void, ms: number): unknown;
  cancel(handle: unknown): void;
  reducedMotion(): boolean;
  sound: { clink(intensity: number): void; chime(): void; boop(): void };
  onPhase(phase: ForgePhase): void;
  onRevealed(value: T): void;
  onCooled(error: unknown): void;
}

export interface ForgeRun<T> {
  /** Starts a new run for this work (or goes idle without one); results of older runs are ignored. */
  start(work: PromiseLike<T> | null | undefined): void;
  /** Jumps ahead: a click on the stage or Escape. */
  skip(): void;
  /** The stage went away: timers are cancelled and the run is abandoned. */
  dispose(): void;
  phase(): ForgePhase;
}

type Outcome<T> = { state: 'pending' } | { state: 'ok'; value: T } | { state: 'failed'; error: unknown };

export function createForgeRun<T>(deps: ForgeRunDeps<T>): ForgeRun<T> {
  let phase: ForgePhase = 'idle';
  let generation = 0;
  let outcome: Outcome<T> = { state: 'pending' };
  let revealFinished = false;
  let coolFinished = false;
  const timers = new Set<unknown>();

  function setPhase(next: ForgePhase) {
    phase = next;
    deps.onPhase(next);
  }

  function after(ms: number, action: () => void) {
    const handle = deps.schedule(() => {
      timers.delete(handle);
      action();
    }, ms);
    timers.add(handle);
  }

  function cancelTimers() {
    for (const handle of timers) deps.cancel(handle);
    timers.clear();
  }

  function finishReveal() {
    if (revealFinished || outcome.state !== 'ok') return;
    revealFinished = true;
    cancelTimers();
    setPhase('revealed');
    deps.onRevealed(outcome.value);
  }

  function finishCooling() {
    if (coolFinished || outcome.state !== 'failed') return;
    coolFinished = true;
    cancelTimers();
    setPhase('idle');
    deps.onCooled(outcome.error);
  }

  function reveal() {
    setPhase('revealing');
    deps.sound.chime();
    if (deps.reducedMotion()) {
      after(REVEAL_REDUCED_MS, finishReveal);
      return;
    }
    deps.sound.clink(1);
    after(REVEAL_BOOP_MS, () => deps.sound.boop());
    after(REVEAL_MS, finishReveal);
  }

  function cool() {
    setPhase('cooling');
    after(deps.reducedMotion() ? COOL_REDUCED_MS : COOL_MS, finishCooling);
  }

  function endStrikes() {
    if (outcome.state === 'ok') reveal();
    else if (outcome.state === 'failed') cool();
    else setPhase('holding');
  }

  function start(work: PromiseLike<T> | null | undefined) {
    cancelTimers();
    generation += 1;
    const mine = generation;
    outcome = { state: 'pending' };
    revealFinished = false;
    coolFinished = false;
    if (!work) {
      setPhase('idle');
      return;
    }
    work.then(
      (value) => {
        if (mine !== generation) return;
        outcome = { state: 'ok', value };
        if (phase === 'holding') reveal();
      },
      (error: unknown) => {
        if (mine !== generation) return;
        outcome = { state: 'failed', error };
        if (phase === 'holding') cool();
      },
    );
    if (deps.reducedMotion()) {
      setPhase('holding');
      return;
    }
    setPhase('heating');
    after(HEAT_MS, () => {
      setPhase('striking');
      for (const [delay, intensity] of STRIKE_CLINKS) after(delay, () => deps.sound.clink(intensity));
      after(STRIKES_END_MS, endStrikes);
    });
  }

  function skip() {
    switch (phase) {
      case 'heating':
      case 'striking':
        cancelTimers();
        if (outcome.state === 'ok') finishReveal();
        else if (outcome.state === 'failed') finishCooling();
        else setPhase('holding');
        break;
      case 'revealing':
        finishReveal();
        break;
      case 'cooling':
        finishCooling();
        break;
      default:
        break;
    }
  }

  function dispose() {
    cancelTimers();
    generation += 1;
  }

  return { start, skip, dispose, phase: () => phase };
}
