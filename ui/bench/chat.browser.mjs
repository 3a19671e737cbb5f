// Prints the chat's figures taken in Chromium (see chromium/chatFigures.mjs), each with its goal.
// Usage (from ui/, after a build): node bench/chat.browser.mjs [--smoke]
// --smoke: one short run (1 s of streaming into 300 messages, a 300-message chat) that only checks
// the figures can be taken. Figures only; nothing here passes or fails on a number.
import { closeStaticServer } from '../e2e/harness.mjs';
import { longChatFigures, streamFigures, tracedScrollFigures, tracedStreamFigures } from './chromium/chatFigures.mjs';

const smoke = process.argv.includes('--smoke');
const stream = smoke ? { earlier: 300, seconds: 1, rate: 5000 } : { earlier: 200, seconds: 10, rate: 5000 };
const long = smoke ? { messages: 300, step: 1200 } : { messages: 5000, step: 1200 };
// The same stream into a chat long enough that only the rows on screen are drawn (the smoke run's
// chat already is).
const longStream = smoke ? null : { ...stream, earlier: 400 };

// Each figure beside the same figure of the idle page in the same run (the machine's noise) and
// the goal it should meet.
const row = (name, value, reference, goal) => {
  const ratio = reference > 0 ? (value / reference).toFixed(2) : '';
  console.log(`${name.padEnd(44)}${String(value).padStart(9)}${String(reference).padStart(11)}${ratio.padStart(8)}${String(goal).padStart(8)}`);
};

try {
  const s = await streamFigures(stream);
  const t = await tracedStreamFigures(stream);
  const l = await longChatFigures(long);
  const ts = await tracedScrollFigures(long);
  const ls = longStream && (await streamFigures(longStream));
  const lt = longStream && (await tracedStreamFigures(longStream));
  const i = s.idle;
  console.log(`Chromium: ${stream.rate} pieces/s for ${stream.seconds} s into ${stream.earlier} messages${longStream ? ` (and ${longStream.earlier}, rows below)` : ''} (${s.streamedChars} characters, ${s.frames} frames); a ${l.loaded}-message chat; reference: the idle page, 3 s`);
  console.log(`${'name'.padEnd(44)}${'value'.padStart(9)}${'reference'.padStart(11)}${'ratio'.padStart(8)}${'goal'.padStart(8)}`);
  row('stream: frame work p50 (ms)', s.frameWorkMs.p50, i.frameWorkMs.p50, '');
  row('stream: frame work p95 (ms)', s.frameWorkMs.p95, i.frameWorkMs.p95, '≤ 10');
  row('stream: frame work max (ms)', s.frameWorkMs.max, i.frameWorkMs.max, '');
  row('stream: frame interval p95 (ms)', s.frameIntervalMs.p95, i.frameIntervalMs.p95, '');
  row('stream: long tasks over 50 ms', s.longTasks, i.longTasks, '0');
  row('stream: longest task (ms)', s.longestTaskMs, i.longestTaskMs, '≤ 50');
  // The same stream traced by the browser, without the probe's hop chain (chromium/traceWork.mjs).
  row('stream, traced: frame CPU p50 (ms)', t.frameCpuMs.p50, t.idle.frameCpuMs.p50, '');
  row('stream, traced: frame CPU p95 (ms)', t.frameCpuMs.p95, t.idle.frameCpuMs.p95, '≤ 10');
  row('stream, traced: frame CPU max (ms)', t.frameCpuMs.max, t.idle.frameCpuMs.max, '');
  row('stream, traced: tasks over 50 ms CPU', t.longTasks, t.idle.longTasks, '0');
  row('stream, traced: tasks over 50 ms wall', t.wallLongTasks, t.idle.wallLongTasks, '0');
  row('stream, traced: longest task CPU/wall (ms)', `${t.longestTaskCpuMs} / ${t.longestTaskWallMs}`, `${t.idle.longestTaskCpuMs} / ${t.idle.longestTaskWallMs}`, '≤ 50');
  row('stream: React commits per second', s.commitsPerSecond, i.commitsPerSecond, '≤ 60');
  row('stream: earlier message renders', s.earlierRowRenders, 0, '0');
  console.log(`stream: socket in a worker: ${s.socketInWorker ? 'yes' : 'no'}; Markdown split in a worker: ${s.splitInWorker ? 'yes' : 'no'}`);
  row('stream: probe resolution, mean hop (ms)', s.hopMeanMs, i.hopMeanMs, `> ${s.hopThresholdMs}`);
  if (ls && lt) {
    const name = `stream into ${longStream.earlier}`;
    row(`${name}: frame work p95 (ms)`, ls.frameWorkMs.p95, ls.idle.frameWorkMs.p95, '≤ 10');
    row(`${name}, traced: frame CPU p95 (ms)`, lt.frameCpuMs.p95, lt.idle.frameCpuMs.p95, '≤ 10');
    row(`${name}, traced: tasks over 50 ms CPU`, lt.longTasks, lt.idle.longTasks, '0');
    row(`${name}: React commits per second`, ls.commitsPerSecond, ls.idle.commitsPerSecond, '≤ 60');
    row(`${name}: earlier message renders`, ls.earlierRowRenders, 0, '0');
  }
  row(`open ${l.loaded}-message chat: first paint (ms)`, l.openMs, '', '≤ 300');
  row('scroll end to start: frame interval p95 (ms)', l.scroll.frameIntervalMs.p95, i.frameIntervalMs.p95, '≤ 16.7');
  row('scroll end to start: frame work p95 (ms)', l.scroll.frameWorkMs.p95, i.frameWorkMs.p95, '');
  row('scroll end to start: long tasks over 50 ms', l.scroll.longTasks, i.longTasks, '0');
  // The same scroll again without the probe's hop chain, read from the browser's trace.
  row('scroll, traced: frame interval p95 (ms)', ts.frameIntervalMs.p95, ts.idle.frameIntervalMs.p95, '≤ 16.7');
  row('scroll, traced: frame CPU p95 (ms)', ts.frameCpuMs.p95, ts.idle.frameCpuMs.p95, '');
  row('scroll, traced: tasks over 50 ms CPU', ts.longTasks, ts.idle.longTasks, '0');
  if (process.argv.includes('--json')) {
    console.log(JSON.stringify({ stream: s, traced: t, long: l, tracedScroll: ts, longStream: ls, tracedLongStream: lt }));
  }
} finally {
  await closeStaticServer();
}
