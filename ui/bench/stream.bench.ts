// Streaming into one chat: 5,000 text pieces per second for 10 seconds, on a fake clock, through
// the connection's frame rules and the real chat store. Prints the store writes per second; the
// batchers should hold them to about 20 each.

import { bench, describe, vi } from 'vitest';
import {
  flushStreamingBatcher,
  flushStreamPreviewBatcher,
  peekStreamPreview,
  resetChatStore,
  useChatStore,
} from '../conversations/store/useChatStore';
import { applyFrame, newChatRecord, type ChatRecord, type FrameEnv } from '../foundation/connection/frameRules';

const SECONDS = 10;
const PIECES_PER_SECOND = 5000;
const PIECES_PER_MS = PIECES_PER_SECOND / 1000;

interface Figures {
  writesPerSecond: number[];
  wallMs: number;
  finalLength: number;
}

function streamTenSeconds(): Figures {
  // The clock is fake so ten seconds pass at once; the wall time is read from the real one.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  resetChatStore();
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
    peekPreview: peekStreamPreview,
  };

  const writesPerSecond: number[] = [];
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
        applyFrame(env, 'ada', { event_type: 'TextDelta', turn_id: 't1', text });
        piece += 1;
      }
      vi.advanceTimersByTime(1);
    }
    writesPerSecond.push(writes);
  }
  const wallMs = performance.now() - started;
  unsubscribe();
  flushStreamPreviewBatcher();
  const message = useChatStore.getState().agentMessages.ada?.[0];
  vi.useRealTimers();
  return { writesPerSecond, wallMs, finalLength: message?.streamPreview?.length ?? 0 };
}

function report({ writesPerSecond, wallMs, finalLength }: Figures): void {
  const max = Math.max(...writesPerSecond);
  const mean = writesPerSecond.reduce((a, b) => a + b, 0) / writesPerSecond.length;
  // Written straight to the terminal: the bench reporter keeps console lines to itself.
  process.stdout.write(
    [
      `store writes per second: ${writesPerSecond.join(', ')}`,
      `  mean ${mean.toFixed(1)}, max ${max} (one preview batcher at work; at most 20 per batcher)`,
      `  ${SECONDS * PIECES_PER_SECOND} pieces applied in ${wallMs.toFixed(0)} ms of wall time`,
      `  final live preview: ${finalLength} characters`,
      '',
    ].join('\n'),
  );
}

let reported = false;

describe('streaming 5,000 pieces per second into one chat', () => {
  bench(
    '10 s of streamed text through frame rules and store',
    () => {
      const figures = streamTenSeconds();
      if (!reported) report(figures);
      reported = true;
    },
    { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 },
  );
});
