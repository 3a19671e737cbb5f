// Streaming into one chat: 5,000 text pieces per second for 10 simulated seconds, on a fake clock,
// through the connection's frame rules and the real chat store, into a chat that already holds the
// 100 messages a reload keeps. Prints the store writes per second (the batchers should hold them
// to about 20 each) and the real time each piece takes, so that a reply's growing length shows up
// as a growing cost if it ever creeps back. Figures only; nothing here passes or fails on a number.
//
// One simulated run per invocation: the bench function is async, so the runner does not call it an
// extra time to find out, and it runs with one iteration and no warm-up.

import { bench, describe, vi } from 'vitest';
import { flushStreamingBatcher, flushStreamPreviewBatcher, resetChatStore, useChatStore } from '../conversations/store/useChatStore';
import type { ChatMessage } from '../conversations/timeline/types';
import { applyFrame, newChatRecord, type ChatRecord, type FrameEnv } from '../foundation/connection/frameRules';

const SECONDS = 10;
const PIECES_PER_SECOND = 5000;
const PIECES_PER_MS = PIECES_PER_SECOND / 1000;
const PIECES = SECONDS * PIECES_PER_SECOND;
const EARLIER_MESSAGES = 100;

interface Figures {
  writesPerSecond: number[];
  /** Real time of each piece's frame application, in milliseconds. */
  pieceMs: Float64Array;
  /** Real time of each simulated millisecond that ran a batcher flush. */
  flushMs: number[];
  wallMs: number;
  finalLength: number;
}

function earlierMessages(): ChatMessage[] {
  const list: ChatMessage[] = [];
  for (let i = 0; i < EARLIER_MESSAGES; i += 1) {
    list.push({
      id: `old-${i}`,
      role: i % 2 === 0 ? 'user' : 'assistant',
      content: `Earlier message ${i}. `.repeat(20),
      timestamp: new Date(0),
    });
  }
  return list;
}

function streamTenSeconds(): Figures {
  // The clock is fake so ten seconds pass at once; the times are read from the real one.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  resetChatStore();
  useChatStore.setState({ agentMessages: { ada: earlierMessages() } });
  const record: ChatRecord = newChatRecord();
  const env: FrameEnv = {
    state: () => useChatStore.getState(),
    now: () => Date.now(),
    record: () => record,
    watchdog: { start: () => {}, stop: () => {}, touch: () => {} },
    contentSignal: () => {},
    attentionSignal: () => {},
    announceTurnStart: () => {},
    flushBatchers: () => {
      flushStreamingBatcher();
      flushStreamPreviewBatcher();
    },
    flushPreviewBatcher: flushStreamPreviewBatcher,
  };

  const writesPerSecond: number[] = [];
  const pieceMs = new Float64Array(PIECES);
  const flushMs: number[] = [];
  let writes = 0;
  const unsubscribe = useChatStore.subscribe(() => {
    writes += 1;
  });
  const started = performance.now();
  let piece = 0;
  for (let second = 0; second < SECONDS; second += 1) {
    writes = 0;
    for (let ms = 0; ms < 1000; ms += 1) {
      for (let i = 0; i < PIECES_PER_MS; i += 1) {
        // Real replies break lines now and then; a piece every so often ends one.
        const text = piece % 40 === 39 ? 'end.\n' : 'word ';
        const before = performance.now();
        applyFrame(env, 'ada', { event_type: 'TextDelta', turn_id: 't1', text });
        pieceMs[piece] = performance.now() - before;
        piece += 1;
      }
      const writesBefore = writes;
      const before = performance.now();
      vi.advanceTimersByTime(1);
      if (writes !== writesBefore) flushMs.push(performance.now() - before);
    }
    writesPerSecond.push(writes);
  }
  const wallMs = performance.now() - started;
  unsubscribe();
  flushStreamPreviewBatcher();
  const message = useChatStore.getState().agentMessages.ada?.find((m) => m.streaming);
  vi.useRealTimers();
  return { writesPerSecond, pieceMs, flushMs, wallMs, finalLength: message?.streamPreview?.length ?? 0 };
}

function mean(values: ArrayLike<number>, from = 0, to = values.length): number {
  let sum = 0;
  for (let i = from; i < to; i += 1) sum += values[i];
  return to > from ? sum / (to - from) : 0;
}

function percentile(values: ArrayLike<number>, p: number): number {
  const sorted = Float64Array.from(values).sort();
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] : 0;
}

const us = (ms: number) => `${(ms * 1000).toFixed(1)} µs`;

function report({ writesPerSecond, pieceMs, flushMs, wallMs, finalLength }: Figures): void {
  const max = Math.max(...writesPerSecond);
  const meanWrites = mean(writesPerSecond);
  const firstSecond = mean(pieceMs, 0, PIECES_PER_SECOND);
  const lastSecond = mean(pieceMs, PIECES - PIECES_PER_SECOND);
  // Written straight to the terminal: the bench reporter keeps console lines to itself.
  process.stdout.write(
    [
      `store writes per second: ${writesPerSecond.join(', ')}`,
      `  mean ${meanWrites.toFixed(1)}, max ${max} (one preview batcher at work, at most 20 a second;`,
      `  the first second also holds the write that adds the reply)`,
      `real time per piece (frame rules, store, text joining): mean ${us(mean(pieceMs))}, 95th percentile ${us(percentile(pieceMs, 95))}`,
      `  mean in the first second ${us(firstSecond)}, in the last second ${us(lastSecond)}`,
      `real time per batcher flush: ${flushMs.length} flushes, mean ${us(mean(flushMs))}, 95th percentile ${us(percentile(flushMs, 95))}`,
      `  mean in the first second ${us(mean(flushMs, 0, 20))}, in the last second ${us(mean(flushMs, flushMs.length - 20))}`,
      `  (a flush joins the pieces of its 50 ms onto the text so far: it grows with the reply, 20 times a second)`,
      `${PIECES} pieces in ${wallMs.toFixed(0)} ms of real time for ${SECONDS} s of stream (${us(wallMs / PIECES)} per piece, flushes and fake clock included)`,
      `final live preview: ${finalLength} characters`,
      '',
    ].join('\n'),
  );
}

describe('streaming 5,000 pieces per second into one chat', () => {
  bench(
    '10 s of streamed text through frame rules and store',
    async () => {
      report(streamTenSeconds());
    },
    { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 },
  );
});
