import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createForgeRun, type ForgePhase } from './forgeRun';

function setup(reducedMotion = false) {
  const phases: ForgePhase[] = [];
  const sounds: string[] = [];
  const onRevealed = vi.fn();
  const onCooled = vi.fn();
  const run = createForgeRun<string>({
    schedule: (callback, ms) => setTimeout(callback, ms),
    cancel: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    reducedMotion: () => reducedMotion,
    sound: {
      clink: (intensity) => sounds.push(`clink ${intensity}`),
      chime: () => sounds.push('chime'),
      boop: () => sounds.push('boop'),
    },
    onPhase: (phase) => phases.push(phase),
    onRevealed,
    onCooled,
  });
  return { run, phases, sounds, onRevealed, onCooled };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('forge run', () => {
  it('heats, strikes three times, holds while pending and reveals once the work succeeds', async () => {
    const { run, phases, sounds, onRevealed } = setup();
    const work = deferred<string>();
    run.start(work.promise);
    await vi.advanceTimersByTimeAsync(620 + 1230);
    expect(phases).toEqual(['heating', 'striking', 'holding']);
    expect(sounds).toEqual(['clink 0.7', 'clink 0.85', 'clink 1']);

    work.resolve('scout');
    await vi.advanceTimersByTimeAsync(0);
    expect(run.phase()).toBe('revealing');
    expect(sounds.slice(3)).toEqual(['chime', 'clink 1']);
    await vi.advanceTimersByTimeAsync(715);
    expect(sounds.at(-1)).toBe('boop');
    expect(onRevealed).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(585);
    expect(run.phase()).toBe('revealed');
    expect(onRevealed).toHaveBeenCalledExactlyOnceWith('scout');
  });

  it('cools right after the third strike when the work fails mid-strike, and reports the failure once', async () => {
    const { run, phases, onCooled, onRevealed } = setup();
    const work = deferred<string>();
    run.start(work.promise);
    await vi.advanceTimersByTimeAsync(700);
    work.reject(new Error('409 taken'));
    await vi.advanceTimersByTimeAsync(1150);
    expect(run.phase()).toBe('cooling');
    run.skip();
    run.skip();
    await vi.advanceTimersByTimeAsync(2000);
    expect(phases).toEqual(['heating', 'striking', 'cooling', 'idle']);
    expect(onCooled).toHaveBeenCalledOnce();
    expect((onCooled.mock.calls[0][0] as Error).message).toBe('409 taken');
    expect(onRevealed).not.toHaveBeenCalled();
  });

  it('finishes the reveal at once on Escape while revealing, and only once', async () => {
    const { run, onRevealed } = setup();
    run.start(Promise.resolve('ok'));
    await vi.advanceTimersByTimeAsync(620 + 1230);
    expect(run.phase()).toBe('revealing');
    run.skip();
    run.skip();
    await vi.advanceTimersByTimeAsync(5000);
    expect(onRevealed).toHaveBeenCalledExactlyOnceWith('ok');
    expect(run.phase()).toBe('revealed');
  });

  it('skips heating straight to the result, or to holding while it is pending', async () => {
    const pending = setup();
    pending.run.start(new Promise<string>(() => {}));
    pending.run.skip();
    expect(pending.run.phase()).toBe('holding');
    await vi.advanceTimersByTimeAsync(5000);
    expect(pending.sounds).toEqual([]);

    const done = setup();
    done.run.start(Promise.resolve('fast'));
    await vi.advanceTimersByTimeAsync(0);
    done.run.skip();
    expect(done.onRevealed).toHaveBeenCalledExactlyOnceWith('fast');
  });

  it('goes straight to holding with reduced motion and reveals after a short fade', async () => {
    const { run, phases, sounds, onRevealed } = setup(true);
    run.start(Promise.resolve('calm'));
    await vi.advanceTimersByTimeAsync(0);
    expect(phases).toEqual(['holding', 'revealing']);
    expect(sounds).toEqual(['chime']);
    await vi.advanceTimersByTimeAsync(250);
    expect(onRevealed).toHaveBeenCalledExactlyOnceWith('calm');
  });

  it('ignores the result of an older run and of an abandoned stage', async () => {
    const { run, onRevealed, onCooled } = setup();
    const first = deferred<string>();
    run.start(first.promise);
    run.start(null);
    first.resolve('late');
    await vi.advanceTimersByTimeAsync(5000);
    expect(run.phase()).toBe('idle');

    const second = deferred<string>();
    run.start(second.promise);
    run.dispose();
    second.reject(new Error('gone'));
    await vi.advanceTimersByTimeAsync(5000);
    expect(onRevealed).not.toHaveBeenCalled();
    expect(onCooled).not.toHaveBeenCalled();
  });
});
