import { afterEach, describe, expect, it, vi } from 'vitest';
import { benchMark, benchMarkAfterPaint, benchProbeWanted, benchRunning } from './benchMark';

type Marked = Window;

afterEach(() => {
  delete (window as Marked).__benchMarks;
  delete window.__QUILLMOOR__;
  window.history.replaceState(null, '', '/');
  vi.useRealTimers();
});

describe('benchMark', () => {
  it('records nothing and schedules nothing outside a benchmark run', () => {
    const frame = vi.spyOn(window, 'requestAnimationFrame');
    expect(benchRunning()).toBe(false);
    benchMark('chat-painted');
    benchMarkAfterPaint('chat-painted');
    expect(frame).not.toHaveBeenCalled();
    expect((window as Marked).__benchMarks).toBeUndefined();
  });

  it('pushes marks with the page clock when a browser run made the array', () => {
    (window as Marked).__benchMarks = [];
    benchMark('roster-listed', { agents: 3 });
    const [mark] = (window as Marked).__benchMarks ?? [];
    expect(mark).toMatchObject({ name: 'roster-listed', data: { agents: 3 } });
    expect(mark.t).toBeGreaterThan(0);
  });

  it('sends marks to the shell when its bridge takes them, and survives a refused one', async () => {
    const sent = vi.fn().mockRejectedValue('Unknown command "bench_mark".');
    window.__QUILLMOOR__ = { benchMark: sent } as unknown as NonNullable<Window['__QUILLMOOR__']>;
    (window as Marked).__benchMarks = [];
    benchMark('health-answered', 'running');
    await Promise.resolve();
    expect(sent).toHaveBeenCalledWith('health-answered', 'running');
    expect((window as Marked).__benchMarks).toEqual([]);
  });

  it('marks after the next frame has been painted', () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'setTimeout'] });
    (window as Marked).__benchMarks = [];
    benchMarkAfterPaint('chat-painted');
    expect((window as Marked).__benchMarks).toEqual([]);
    vi.advanceTimersToNextFrame();
    vi.runAllTimers();
    expect((window as Marked).__benchMarks?.map((m) => m.name)).toEqual(['chat-painted']);
  });

  it.each([
    ['a desktop start or memory run', { shell: true, array: false, address: '/home/' }, false],
    ['the desktop window opened on earlier pages', { shell: true, array: false, address: '/home/?bench-earlier=200' }, true],
    ['a browser run', { shell: false, array: true, address: '/home/' }, true],
    ['an address outside a run', { shell: false, array: false, address: '/home/?bench-earlier=200' }, false],
  ])('loads the probe only where the chat is measured: %s', (_, { shell, array, address }, wanted) => {
    if (shell) window.__QUILLMOOR__ = { benchMark: vi.fn() } as unknown as NonNullable<Window['__QUILLMOOR__']>;
    if (array) (window as Marked).__benchMarks = [];
    window.history.replaceState(null, '', address);
    expect(benchProbeWanted()).toBe(wanted);
  });
});
