import { act, render } from '@testing-library/react';
import { text as specText } from 'commonmark-spec';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderBlocks, splitMarkdown, type MarkdownSplit } from '../markdownSplit';
import { keyBlocks, type KeyedBlocks } from './Markdown';
import { applyAnswer, splitStep, type FromSplitWorker, type ToSplitWorker } from './splitProtocol';

const rendering = (split: MarkdownSplit | undefined) =>
  JSON.stringify(split && renderBlocks(split, false), (key, value: unknown) => (key === 'position' ? undefined : value));

describe('the page’s mirror of the worker’s split', () => {
  it('is the worker’s split after every answer, through a stream and a finished text that differs from it', () => {
    const sizes = [140, 1600, 4000, 300];
    const cuts: number[] = [];
    for (let at = 0, i = 0; at < specText.length; i += 1) cuts.push((at = Math.min(specText.length, at + sizes[i % sizes.length]!)));
    // The finished text: the streamed one with a paragraph break written in early on, as the
    // service's own text can differ from the joined pieces.
    const finished = specText.replace('\n\n', '\n\nAn added paragraph.\n\n');
    let inWorker: MarkdownSplit | undefined;
    let mirror: MarkdownSplit | undefined;
    for (const text of [...cuts.map((cut) => specText.slice(0, cut)), finished]) {
      const step = splitStep(inWorker, text, 1);
      inWorker = step.split;
      mirror = applyAnswer(mirror, structuredClone(step.answer));
      expect(mirror.text).toBe(text);
      expect(mirror.blocks.length).toBe(inWorker.blocks.length);
    }
    expect(rendering(mirror)).toBe(rendering(splitMarkdown(finished)));
  });

  it('answers with only the blocks that changed', () => {
    const first = splitStep(undefined, '# One\n\nTwo\n\nThr', 1);
    const next = splitStep(first.split, '# One\n\nTwo\n\nThree and more', 1);
    expect(first.answer.keep).toBe(0);
    // The heading stays; the paragraph before the growing one is read again with it.
    expect(next.answer.keep).toBe(1);
    expect(next.answer.blocks.map((block) => block.source)).toEqual(['Two\n\n', 'Three and more']);
  });
});

describe('block keys', () => {
  const start: KeyedBlocks = { texts: [], keys: [], next: 0 };
  const keyed = (...steps: string[][]) => steps.reduce((previous, texts) => keyBlocks(previous, texts), start);

  it.each([
    ['a growing last block keeps its key', [['a', 'b'], ['a', 'bc']], [0, 1]],
    ['a block that moved keeps its key', [['a', 'b', 'c'], ['a', 'x', 'b', 'c']], [0, 3, 1, 2]],
    ['blocks after a removed one keep theirs', [['a', 'b', 'c'], ['a', 'c']], [0, 2]],
    ['equal texts keep their keys in order', [['a', 'a'], ['a', 'a', 'a']], [0, 1, 2]],
    ['a block whose place was taken gets a new key', [['a', 'b'], ['b', 'z']], [1, 2]],
  ])('%s', (_name, steps, keys) => {
    expect(keyed(...steps).keys).toEqual(keys);
  });
});

/** Runs the worker's side in the test's own thread, answering a moment later as a worker would. */
class FakeWorker {
  static failing = false;
  static requests: string[] = [];
  static terminated = 0;
  onmessage: ((event: MessageEvent<FromSplitWorker>) => void) | null = null;
  onerror: (() => void) | null = null;
  private readonly splits = new Map<number, MarkdownSplit>();

  postMessage(request: ToSplitWorker): void {
    setTimeout(() => {
      if (FakeWorker.failing) {
        this.onerror?.();
        return;
      }
      if (request.text === undefined) {
        this.splits.delete(request.key);
        return;
      }
      FakeWorker.requests.push(request.text);
      const { split, answer } = splitStep(this.splits.get(request.key), request.text, request.key);
      this.splits.set(request.key, split);
      this.onmessage?.({ data: structuredClone(answer) } as MessageEvent<FromSplitWorker>);
    }, 5);
  }

  terminate(): void {
    FakeWorker.terminated += 1;
  }
}

describe('a streaming reply split in the worker', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
    FakeWorker.failing = false;
    FakeWorker.requests = [];
    FakeWorker.terminated = 0;
  });

  // Long enough to be split in the worker; shorter texts are split on the page.
  const opening = `${'Words of a long reply. '.repeat(100)}\n\n`;
  const openingShown = opening.replace(/\s+/g, '');

  async function view() {
    vi.useFakeTimers();
    vi.stubGlobal('Worker', FakeWorker);
    vi.resetModules();
    const { Markdown } = await import('./Markdown');
    const shown = render(<Markdown text="" streaming />);
    const show = async (text: string, streaming = true) => {
      shown.rerender(<Markdown text={opening + text} streaming={streaming} />);
      await act(async () => {
        await vi.advanceTimersByTimeAsync(20);
      });
      return shown.container.textContent?.replace(/\s+/g, '').slice(openingShown.length);
    };
    return show;
  }

  it('shows each piece once the worker has split it, and the finished text in place of the streamed one', async () => {
    const show = await view();
    expect(await show('# Title\n\nFirst')).toBe('TitleFirst');
    expect(await show('# Title\n\nFirst paragraph.\n\n- one')).toBe('TitleFirstparagraph.one');
    expect(await show('# Title\n\nFirst paragraph, rewritten.\n\n- one\n- two', false)).toBe('TitleFirstparagraph,rewritten.onetwo');
    expect(FakeWorker.requests.at(-1)).toBe(`${opening}# Title\n\nFirst paragraph, rewritten.\n\n- one\n- two`);
    // With no reply left to split, the worker is let go a while later.
    await act(async () => {
      await vi.advanceTimersByTimeAsync(9_000);
    });
    expect(FakeWorker.terminated).toBe(0);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2_000);
    });
    expect(FakeWorker.terminated).toBe(1);
  });

  it('splits a short reply on the page', async () => {
    vi.stubGlobal('Worker', FakeWorker);
    vi.resetModules();
    const { Markdown } = await import('./Markdown');
    const shown = render(<Markdown text="# Short" streaming />);
    shown.rerender(<Markdown text="# Short reply" streaming />);
    shown.rerender(<Markdown text="# Short reply." />);
    expect(shown.container.textContent).toBe('Short reply.');
    expect(FakeWorker.requests).toEqual([]);
  });

  it('splits on the page when the worker fails', async () => {
    const show = await view();
    FakeWorker.failing = true;
    await show('# Title\n\nFirst');
    expect(await show('# Title\n\nFirst and second')).toBe('TitleFirstandsecond');
    expect(await show('# Title\n\nDone.', false)).toBe('TitleDone.');
    expect(FakeWorker.requests).toEqual([]);
  });
});
