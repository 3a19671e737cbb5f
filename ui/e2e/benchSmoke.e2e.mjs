import assert from 'node:assert/strict';
import { longChatFigures, streamFigures, tracedScrollFigures, tracedStreamFigures } from '../bench/chromium/chatFigures.mjs';
import { traceFrameWork } from '../bench/chromium/traceWork.mjs';
import { test } from './harness.mjs';

// One short pass of the chat benchmarks (make bench takes the real figures), so they keep working.
// Only that figures come back is checked: the numbers themselves depend on the machine.
test('bench smoke: the streaming and long-chat figures can be taken in Chromium', async () => {
  const stream = await streamFigures({ earlier: 300, seconds: 1, rate: 2000 });
  assert.equal(stream.streamedChars, 2000, 'the whole reply arrived and was measured');
  assert.ok(stream.messagesShown >= 300, `the seeded chat was read in full (${stream.messagesShown})`);
  assert.ok(stream.frames > 0 && stream.commits > 0, `frames and commits were counted: ${JSON.stringify(stream)}`);
  for (const figure of [stream.frameWorkMs, stream.frameIntervalMs]) assert.ok(Number.isFinite(figure.p95) && figure.max >= figure.p95);

  const traced = await tracedStreamFigures({ earlier: 300, seconds: 1, rate: 2000 });
  assert.ok(traced.frames > 0, `the traced stream's frames were found: ${JSON.stringify(traced)}`);
  assert.ok(Number.isFinite(traced.frameCpuMs.p95) && traced.frameCpuMs.max >= traced.frameCpuMs.p95);
  assert.ok(traced.idle !== null, 'the idle page was traced too');

  const long = await longChatFigures({ messages: 300, step: 2400 });
  assert.ok(long.loaded >= 300, `the long chat was read in full (${long.loaded})`);
  assert.ok(long.openMs > 0 && long.scroll.frames > 0, `opening and scrolling were timed: ${JSON.stringify(long)}`);

  const scroll = await tracedScrollFigures({ messages: 300, step: 2400 });
  assert.ok(scroll.frames > 0 && scroll.frameIntervalMs.max >= scroll.frameIntervalMs.p95, `the traced scroll's frames were found: ${JSON.stringify(scroll)}`);
});

test('bench: a trace gives the page main thread’s processor time per frame, between the stream’s marks', () => {
  const main = { pid: 1, tid: 10 };
  const task = (ts, dur, tdur, where = main) => ({ ...where, name: 'ThreadControllerImpl::RunTask', ph: 'X', ts, dur, tdur });
  const events = [
    { ...main, ph: 'M', name: 'thread_name', args: { name: 'CrRendererMain' } },
    { ...main, name: 'quillmoor-stream-start', ph: 'R', ts: 1_000 },
    ...[10_000, 26_000, 42_000].map((ts) => ({ ...main, name: 'AnimationFrame', ph: 'b', ts })),
    task(500, 2_000, 2_000), // mostly before the stream: only its part after the start counts, in no frame
    task(12_000, 8_000, 4_000), // 4 ms of processor time in the first frame, though 8 ms of wall time
    task(24_000, 4_000, 4_000), // across the second frame's start: 2 ms in each frame
    task(30_000, 10_000, 10_000, { pid: 1, tid: 11 }), // another thread of the page: not counted
    task(43_000, 60_000, 55_000), // after the last frame: a long task, in no frame
    { ...main, name: 'quillmoor-stream-end', ph: 'R', ts: 100_000 },
  ];
  assert.deepEqual(traceFrameWork(events), {
    frames: 2,
    frameCpuMs: { p50: 6, p95: 6, max: 6 },
    frameIntervalMs: { p50: 16, p95: 16, max: 16 },
    longTasks: 1,
    longestTaskCpuMs: 55,
    wallLongTasks: 1,
    longestTaskWallMs: 60,
  });
  assert.equal(traceFrameWork(events.filter((e) => e.name !== 'quillmoor-stream-end')), null, 'no figures without a whole stream');
});
