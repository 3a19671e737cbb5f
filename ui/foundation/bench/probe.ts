// The in-page benchmark probe, loaded only in benchmark runs. While a reply streams it measures the
// main thread's work in each frame, its long tasks, React's commits and which message rows render,
// and reports the figures when the reply ends; it also times opening a chat and scrolling it.
//
// Main-thread work is read from a chain of message-channel hops kept going during a measurement:
// on an idle thread each hop follows the last within microseconds, so a longer gap is time the
// thread spent on something else (a socket message, a React render, style, layout, paint). The gaps
// are summed per animation frame.

import { splitWorkerInUse } from '../../conversations/chat/markdown/streamingSplit';
import { selectActiveChatKey, useChatStore } from '../../conversations/store/useChatStore';
import { socketWorkerInUse } from '../socket/workerSocket';
import type { ChatMessage } from '../../conversations/timeline/types';
import { benchMark } from './benchMark';
import { listenToRowRenders } from './rowRenders';

/**
 * A gap between hops longer than this is work; shorter ones are the hop itself or the clock's
 * step. Engines run hops at different speeds (microseconds in Chromium, a few tenths of a
 * millisecond in WebKitGTK) and give `performance.now()` in steps of their own (0.1 ms in
 * Chromium, 1 ms in WebKitGTK), so a hop that crosses a step reads as a gap of one step: on an
 * idle page those readings alone added up to most of every frame. It is set from the page before
 * the first measurement: three times the hops' median, one and a half clock steps, and at least
 * 0.1 ms.
 */
let hopMs = 0.1;

/** User-timing marks around each measured stream: a trace taken beside the probe finds its bounds by them. */
const STREAM_MARKS = { start: 'quillmoor-stream-start', end: 'quillmoor-stream-end' } as const;

/** The clock's step: the median of the positive differences between consecutive readings. */
function clockStep(): number {
  const steps: number[] = [];
  let last = performance.now();
  for (let i = 0; i < 1_000_000 && steps.length < 101; i += 1) {
    const now = performance.now();
    if (now > last) steps.push(now - last);
    last = now;
  }
  steps.sort((a, b) => a - b);
  return steps[steps.length >> 1] ?? 0;
}

let calibration: Promise<void> | null = null;

/** Sets `hopMs` once, before the first measurement: calibrating keeps the thread busy for a while. */
function calibrated(): Promise<void> {
  calibration ??= calibrateHops();
  return calibration;
}

async function calibrateHops(): Promise<void> {
  const gaps: number[] = [];
  const channel = new MessageChannel();
  await new Promise<void>((done) => {
    let last = performance.now();
    channel.port1.onmessage = () => {
      const now = performance.now();
      gaps.push(now - last);
      last = now;
      if (gaps.length < 500) channel.port2.postMessage(0);
      else done();
    };
    channel.port2.postMessage(0);
  });
  channel.port1.close();
  gaps.sort((a, b) => a - b);
  hopMs = Math.max(0.1, 3 * gaps[gaps.length >> 1]!, 1.5 * clockStep());
}
const LONG_TASK_MS = 50;
/** How long the idle page is measured for the reference figures. */
const IDLE_MS = 3000;

export interface Spread {
  p50: number;
  p95: number;
  max: number;
}

export interface FrameFigures {
  durationMs: number;
  frames: number;
  /** Main-thread work in each frame. */
  frameWorkMs: Spread;
  /** Time between frames. */
  frameIntervalMs: Spread;
  longTasks: number;
  longestTaskMs: number;
  commits: number;
  commitsPerSecond: number;
  /** Mean time between hops, and the gap above which one counts as work: the measure's resolution. */
  hopMeanMs: number;
  hopThresholdMs: number;
}

export interface StreamFigures extends FrameFigures {
  streamedChars: number;
  messagesShown: number;
  /** Renders of message rows other than the streaming one, and how many rows they were. */
  earlierRowRenders: number;
  earlierRowsRendered: number;
  /** Whether the chat's socket and the reply's Markdown split ran in workers or on the page. */
  socketInWorker: boolean;
  splitInWorker: boolean;
}

interface ProbeWindow {
  __benchCommits?: { count: number };
  __benchStreamFigures?: StreamFigures[];
  __benchProbe?: typeof probe;
}

const w = window as unknown as ProbeWindow;

function spread(values: number[]): Spread {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (p: number) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] ?? 0;
  const round = (n: number) => Math.round(n * 100) / 100;
  return { p50: round(at(0.5)), p95: round(at(0.95)), max: round(sorted[sorted.length - 1] ?? 0) };
}

const commitCount = () => w.__benchCommits?.count ?? 0;

/** Work in each frame: how much of the spans (start, end pairs, in order) falls between consecutive frames. */
export function workPerFrame(frames: readonly number[], spans: readonly number[]): number[] {
  const work: number[] = [];
  let at = 0;
  for (let i = 1; i < frames.length; i += 1) {
    const from = frames[i - 1]!;
    const to = frames[i]!;
    while (at < spans.length && spans[at + 1]! <= from) at += 2;
    let busy = 0;
    for (let j = at; j < spans.length && spans[j]! < to; j += 2) {
      busy += Math.min(to, spans[j + 1]!) - Math.max(from, spans[j]!);
    }
    work.push(busy);
  }
  return work;
}

/**
 * Records frames and main-thread work from `start()` until `stop()`. Without the hop `chain` only
 * frames and commits are recorded: the engine's own trace then gives the work, and the chain's
 * messages do not compete with the page for the thread.
 */
function frameRecorder(chain = true) {
  const channel = new MessageChannel();
  const frames: number[] = [];
  // Times the thread was away from the hop chain, as start and end pairs.
  const spans: number[] = [];
  const tasks: number[] = [];
  let running = false;
  let hops = 0;
  let lastHop = 0;
  let started = 0;
  let commitsAtStart = 0;

  channel.port1.onmessage = () => {
    const now = performance.now();
    const gap = now - lastHop;
    if (gap > hopMs) {
      spans.push(lastHop, now);
      if (gap > LONG_TASK_MS) tasks.push(gap);
    }
    lastHop = now;
    hops += 1;
    if (running) channel.port2.postMessage(0);
  };
  const onFrame = () => {
    if (!running) return;
    frames.push(performance.now());
    requestAnimationFrame(onFrame);
  };

  return {
    start() {
      running = true;
      started = performance.now();
      lastHop = started;
      commitsAtStart = commitCount();
      if (chain) channel.port2.postMessage(0);
      requestAnimationFrame(onFrame);
    },
    stop(): FrameFigures {
      running = false;
      const durationMs = performance.now() - started;
      const commits = commitCount() - commitsAtStart;
      const intervals = frames.slice(1).map((t, i) => t - frames[i]!);
      return {
        durationMs: Math.round(durationMs),
        frames: intervals.length,
        frameWorkMs: spread(workPerFrame(frames, spans)),
        frameIntervalMs: spread(intervals),
        longTasks: tasks.length,
        longestTaskMs: Math.round(Math.max(0, ...tasks)),
        commits,
        commitsPerSecond: Math.round((commits / durationMs) * 1000 * 10) / 10,
        hopMeanMs: Math.round((durationMs / Math.max(1, hops)) * 1000) / 1000,
        hopThresholdMs: Math.round(hopMs * 1000) / 1000,
      };
    },
  };
}

const nextFrame = () => new Promise<number>((done) => requestAnimationFrame(done));

/** Resolves after the frame in progress has been drawn: a task queued from its frame callback runs after it. */
async function afterPaint(): Promise<number> {
  await nextFrame();
  return new Promise((done) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done(performance.now());
    channel.port2.postMessage(0);
  });
}

function report(figures: StreamFigures): void {
  (w.__benchStreamFigures ??= []).push(figures);
  benchMark('stream-figures', figures);
}

let watching = false;

const streamingIn = (messages: readonly ChatMessage[] | undefined) => messages?.find((m) => m.streaming === true);

/**
 * Measures every reply that streams into the chat on screen, from its first piece to its end.
 * `hops: false` leaves the work per frame to the engine's trace (see `frameRecorder`).
 */
async function watchStreams({ hops = true }: { hops?: boolean } = {}): Promise<void> {
  if (watching) return;
  watching = true;
  if (hops) await calibrated();
  let current: { id: string; chatKey: string; recorder: ReturnType<typeof frameRecorder>; renders: Map<string, number> } | null = null;
  useChatStore.subscribe((state) => {
    if (current === null) {
      const chatKey = selectActiveChatKey(state);
      const reply = streamingIn(state.agentMessages[chatKey]);
      if (!reply) return;
      const renders = new Map<string, number>();
      const id = reply.id;
      listenToRowRenders((messageId) => {
        if (messageId !== id) renders.set(messageId, (renders.get(messageId) ?? 0) + 1);
      });
      current = { id, chatKey, recorder: frameRecorder(hops), renders };
      current.recorder.start();
      performance.mark(STREAM_MARKS.start);
      return;
    }
    const { id, chatKey, recorder, renders } = current;
    const messages = state.agentMessages[chatKey] ?? [];
    const reply = messages.find((m) => m.id === id);
    if (reply?.streaming === true) return;
    current = null;
    listenToRowRenders(null);
    // The last frame, with the finished reply drawn, belongs to the stream.
    void afterPaint().then(() => {
      performance.mark(STREAM_MARKS.end);
      let earlierRowRenders = 0;
      for (const count of renders.values()) earlierRowRenders += count;
      report({
        ...recorder.stop(),
        streamedChars: reply?.content.length ?? 0,
        messagesShown: messages.length,
        earlierRowRenders,
        earlierRowsRendered: renders.size,
        socketInWorker: socketWorkerInUse(),
        splitInWorker: splitWorkerInUse(),
      });
    });
  });
}

const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));

const probe = {
  /** From now on, measures every reply that streams into the chat on screen and reports its figures. */
  watchStreams,

  /** The same figures over `ms` of an idle page: the machine's own noise, the reference for the others. */
  async measureIdle(ms: number): Promise<FrameFigures> {
    await calibrated();
    const recorder = frameRecorder();
    recorder.start();
    await pause(ms);
    return recorder.stop();
  },

  /** Messages the chat on screen holds. */
  messageCount(): number {
    const state = useChatStore.getState();
    return state.agentMessages[selectActiveChatKey(state)]?.length ?? 0;
  },

  /** Clicks `target` and gives the time until the first frame drawn with a message of `chatKey` on screen. */
  async measureOpen(target: HTMLElement, chatKey: string): Promise<number> {
    const ids = new Set((useChatStore.getState().agentMessages[chatKey] ?? []).map((m) => m.id));
    const shown = () =>
      Array.from(document.querySelectorAll<HTMLElement>('.message-list [data-message-id]')).some((e) => ids.has(e.dataset.messageId ?? ''));
    const started = performance.now();
    target.click();
    for (;;) {
      await nextFrame();
      if (shown()) break;
      if (performance.now() - started > 30_000) throw new Error(`no message of ${chatKey} showed`);
    }
    return Math.round((await afterPaint()) - started);
  },

  /** Puts the message list at its end, where a user reading a reply stands, and lets it settle there. */
  async toEnd(): Promise<void> {
    const list = document.querySelector<HTMLElement>('.message-list');
    if (list) list.scrollTop = list.scrollHeight;
    await pause(500);
    await afterPaint();
  },

  /**
   * Scrolls the message list from its end to its start, `step` pixels a frame, between the marks a
   * trace is read by. `hops: false` leaves the work per frame to the engine's trace, so the chain's
   * own messages do not compete with the scroll.
   */
  async measureScroll(step: number, { hops = true }: { hops?: boolean } = {}): Promise<FrameFigures> {
    const list = document.querySelector<HTMLElement>('.message-list');
    if (!list) throw new Error('no message list on screen');
    if (hops) await calibrated();
    list.scrollTop = list.scrollHeight;
    await afterPaint();
    const recorder = frameRecorder(hops);
    recorder.start();
    performance.mark(STREAM_MARKS.start);
    while (list.scrollTop > 0) {
      list.scrollTop = Math.max(0, list.scrollTop - step);
      await nextFrame();
    }
    await afterPaint();
    performance.mark(STREAM_MARKS.end);
    return recorder.stop();
  },
};

/**
 * `?bench-earlier=N` in the page's address (the desktop window's start page): reads earlier pages
 * with the list's own button until the chat on screen holds N messages, then marks `chat-ready`.
 */
async function loadEarlierFromAddress(): Promise<void> {
  const wanted = Number(new URLSearchParams(window.location.search).get('bench-earlier'));
  if (!(wanted > 0)) return;
  let clickedAt = -1;
  const deadline = performance.now() + 120_000;
  while (probe.messageCount() < wanted && performance.now() < deadline) {
    const count = probe.messageCount();
    const button = Array.from(document.querySelectorAll<HTMLButtonElement>('.history-more button')).find(
      (b) => b.textContent === 'Load earlier messages',
    );
    if (button && count > 0 && count !== clickedAt) {
      clickedAt = count;
      button.click();
    }
    await pause(100);
  }
  // Earlier pages leave the list at their top; the reply is watched from the end, as a user would.
  await probe.toEnd();
  await watchStreams();
  benchMark('chat-ready', { messages: probe.messageCount(), idle: await probe.measureIdle(IDLE_MS) });
}

// Nothing is measured until a benchmark asks: the probe's own work would count in the page's figures.
w.__benchProbe = probe;
void loadEarlierFromAddress();
