// Prints the chat's figures taken in Chromium (see chromium/chatFigures.mjs), each with its goal.
// Usage (from ui/, after a build): node bench/chat.browser.mjs [--smoke]
// --smoke: one short run (1 s of streaming into 300 messages, a 300-message chat) that only checks
// the figures can be taken. Figures only; nothing here passes or fails on a number.
import { closeStaticServer } from '../e2e/harness.mjs';
import { longChatFigures, streamFigures } from './chromium/chatFigures.mjs';

const smoke = process.argv.includes('--smoke');
const stream = smoke ? { earlier: 300, seconds: 1, rate: 5000 } : { earlier: 200, seconds: 10, rate: 5000 };
const long = smoke ? { messages: 300, step: 1200 } : { messages: 5000, step: 1200 };

const row = (name, value, reference, ratio = '') => console.log(`${name.padEnd(44)}${String(value).padStart(10)}  ${String(reference).padStart(10)}  ${ratio}`);
const ratio = (value, reference) => (value / reference).toFixed(2);

try {
  const s = await streamFigures(stream);
  const l = await longChatFigures(long);
  console.log(`Chromium: ${stream.rate} pieces/s for ${stream.seconds} s into ${stream.earlier} messages (${s.streamedChars} characters, ${s.frames} frames); a ${l.loaded}-message chat`);
  row('name', 'value', 'goal', 'ratio');
  row('stream: frame work p50 (ms)', s.frameWorkMs.p50, 10, ratio(s.frameWorkMs.p50, 10));
  row('stream: frame work p95 (ms)', s.frameWorkMs.p95, 10, ratio(s.frameWorkMs.p95, 10));
  row('stream: frame work max (ms)', s.frameWorkMs.max, 50, ratio(s.frameWorkMs.max, 50));
  row('stream: frame interval p95 (ms)', s.frameIntervalMs.p95, 16.7, ratio(s.frameIntervalMs.p95, 16.7));
  row('stream: long tasks over 50 ms', s.longTasks, 0, `longest ${s.longestTaskMs} ms`);
  row('stream: React commits per second', s.commitsPerSecond, 60, ratio(s.commitsPerSecond, 60));
  row('stream: earlier message renders', s.earlierRowRenders, 0, `${s.earlierRowsRendered} rows`);
  row(`open ${l.loaded}-message chat: first paint (ms)`, l.openMs, 300, ratio(l.openMs, 300));
  row('scroll end to start: frame interval p95 (ms)', l.scroll.frameIntervalMs.p95, 16.7, ratio(l.scroll.frameIntervalMs.p95, 16.7));
  row('scroll end to start: frame work p95 (ms)', l.scroll.frameWorkMs.p95, 16.7, ratio(l.scroll.frameWorkMs.p95, 16.7));
  row('scroll end to start: long tasks over 50 ms', l.scroll.longTasks, 0, `longest ${l.scroll.longestTaskMs} ms`);
  if (process.argv.includes('--json')) console.log(JSON.stringify({ stream: s, long: l }));
} finally {
  await closeStaticServer();
}
