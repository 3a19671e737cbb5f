// Main-thread work per frame read from Chromium's own trace of a streamed reply: the processor time
// (thread time) of each task the page's main thread ran, shared out over the frames the task spans.
// The probe's chain of message-channel hops reads wall time, which also holds the time the thread
// waited for a core; on a busy 2-core machine that is most of it, and the chain's own messages
// compete with the page. A trace taken without the chain gives the work itself.

/** The categories the figures need: tasks with their thread time, frames, and the stream's marks. */
export const TRACE_CATEGORIES = ['toplevel', 'devtools.timeline', 'blink.user_timing'];

/** The user-timing marks the probe sets around a measured stream or scroll (`ui/foundation/bench/probe.ts`). */
export const STREAM_MARKS = { start: 'quillmoor-stream-start', end: 'quillmoor-stream-end' };
const TASK = 'ThreadControllerImpl::RunTask';
const LONG_TASK_MS = 50;

function spread(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] ?? 0;
  const round = (n) => Math.round(n * 100) / 100;
  return { p50: round(at(0.5)), p95: round(at(0.95)), max: round(sorted.at(-1) ?? 0) };
}

/**
 * The figures of the first stream in `events` (a trace's events): frames between the probe's
 * marks on the page's main thread, processor time per frame (p50, p95, max, in ms), and tasks
 * whose processor time, or wall time, passed 50 ms. Null when the trace holds no marked stream.
 */
export function traceFrameWork(events) {
  const start = events.find((e) => e.name === STREAM_MARKS.start);
  const end = events.find((e) => e.name === STREAM_MARKS.end && start && e.pid === start.pid && e.ts > start.ts);
  if (!start || !end) return null;
  const main = events.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.pid === start.pid && e.args?.name === 'CrRendererMain');
  const onMain = (e) => e.pid === start.pid && (!main || e.tid === main.tid);
  const within = (e) => e.ts >= start.ts && e.ts <= end.ts;
  const frames = [...new Set(events.filter((e) => e.name === 'AnimationFrame' && e.ph === 'b' && onMain(e) && within(e)).map((e) => e.ts))].sort((a, b) => a - b);
  const tasks = events
    .filter((e) => e.name === TASK && e.ph === 'X' && onMain(e) && e.ts + (e.dur ?? 0) > start.ts && e.ts < end.ts)
    .sort((a, b) => a.ts - b.ts);

  const work = [];
  let first = 0;
  for (let i = 1; i < frames.length; i += 1) {
    const from = frames[i - 1];
    const to = frames[i];
    while (first < tasks.length && tasks[first].ts + (tasks[first].dur ?? 0) <= from) first += 1;
    let busy = 0;
    for (let j = first; j < tasks.length && tasks[j].ts < to; j += 1) {
      const { ts, dur = 0, tdur = 0 } = tasks[j];
      const overlap = Math.min(to, ts + dur) - Math.max(from, ts);
      if (overlap > 0) busy += dur > 0 ? (tdur * overlap) / dur : 0;
    }
    work.push(busy / 1000);
  }
  const longest = (key) => Math.max(0, ...tasks.map((t) => (t[key] ?? 0) / 1000));
  return {
    frames: work.length,
    frameCpuMs: spread(work),
    frameIntervalMs: spread(frames.slice(1).map((at, i) => (at - frames[i]) / 1000)),
    longTasks: tasks.filter((t) => (t.tdur ?? 0) / 1000 > LONG_TASK_MS).length,
    longestTaskCpuMs: Math.round(longest('tdur')),
    wallLongTasks: tasks.filter((t) => (t.dur ?? 0) / 1000 > LONG_TASK_MS).length,
    longestTaskWallMs: Math.round(longest('dur')),
  };
}
