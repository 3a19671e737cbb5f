import assert from 'node:assert/strict';
import { longChatFigures, streamFigures } from '../bench/chromium/chatFigures.mjs';
import { test } from './harness.mjs';

// One short pass of the chat benchmarks (make bench takes the real figures), so they keep working.
// Only that figures come back is checked: the numbers themselves depend on the machine.
test('bench smoke: the streaming and long-chat figures can be taken in Chromium', async () => {
  const stream = await streamFigures({ earlier: 300, seconds: 1, rate: 2000 });
  assert.equal(stream.streamedChars, 2000, 'the whole reply arrived and was measured');
  assert.ok(stream.messagesShown >= 300, `the seeded chat was read in full (${stream.messagesShown})`);
  assert.ok(stream.frames > 0 && stream.commits > 0, `frames and commits were counted: ${JSON.stringify(stream)}`);
  for (const figure of [stream.frameWorkMs, stream.frameIntervalMs]) assert.ok(Number.isFinite(figure.p95) && figure.max >= figure.p95);

  const long = await longChatFigures({ messages: 300, step: 2400 });
  assert.ok(long.loaded >= 300, `the long chat was read in full (${long.loaded})`);
  assert.ok(long.openMs > 0 && long.scroll.frames > 0, `opening and scrolling were timed: ${JSON.stringify(long)}`);
});
