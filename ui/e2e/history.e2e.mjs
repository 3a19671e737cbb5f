// What a chat keeps across reloads and browser profiles: every word that was on screen, the end of
// a reply that went on while the page was away, and the history the service holds.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { loadEarlier, openSeededChat } from '../bench/chromium/chatFigures.mjs';
import { FakeShell, resultsDir, test, withApp } from './harness.mjs';

const composer = (page) => page.getByRole('combobox', { name: /^Message / });
const lastReply = (page) => page.locator('article.message.is-assistant').last();
const FIRST_SENTENCE = 'Let me think this through step by step';
const LAST_SENTENCE = 'propose three subject lines';

async function openChat(page, goto) {
  await goto('/home/');
  await page.locator('.chat-main').waitFor({ timeout: 15_000 });
  await page.locator('.chat-header').getByText('Idle').waitFor({ timeout: 15_000 });
}

async function send(page, text) {
  await composer(page).fill(text);
  await composer(page).press('Enter');
}

/**
 * The words the chat shows: the user's messages and the replies' text, read as laid out (a reply
 * drawn as two paragraphs has a break between them that its raw text content lacks).
 */
const shownWords = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('article.message .user-bubble, article.message .message-text')]
      .map((element) => element.innerText)
      .join(' ')
      .split(/\s+/)
      .filter(Boolean),
  );

function missing(before, after) {
  const counts = new Map();
  for (const word of after) counts.set(word, (counts.get(word) ?? 0) + 1);
  const lost = [];
  for (const word of before) {
    const left = counts.get(word) ?? 0;
    if (left === 0) lost.push(word);
    else counts.set(word, left - 1);
  }
  return lost;
}

/** Waits until the chat shows every word of `before` again. */
async function expectEveryWord(page, before, what) {
  let lost = [];
  for (let waited = 0; waited <= 10_000; waited += 250) {
    lost = missing(before, await shownWords(page));
    if (lost.length === 0) return;
    await page.waitForTimeout(250);
  }
  assert.deepEqual(lost, [], `${what}: words that were on screen are gone`);
}

const replyTextLength = (page) => page.evaluate(() => [...document.querySelectorAll('article.message.is-assistant .message-text')].map((e) => e.textContent).join('').length);

async function waitForText(page, length) {
  for (let waited = 0; (await replyTextLength(page)) < length; waited += 100) {
    if (waited > 20_000) throw new Error(`the reply never reached ${length} characters`);
    await page.waitForTimeout(100);
  }
}

async function pageText(page) {
  return page.locator('.message-column').innerText();
}

const count = (text, part) => text.split(part).length - 1;

test('history: a steer mid-reply, then a reload, keeps every word, and the reply ends once', () =>
  withApp({ seedDemo: true, speed: 1 }, async ({ page, goto, screenshot, problems }) => {
    await openChat(page, goto);
    await send(page, 'Write something long');
    await waitForText(page, 120);
    await send(page, 'Also mention the weather');
    await page.locator('.steer-state', { hasText: 'Read while working' }).waitFor({ timeout: 15_000 });
    await page.waitForTimeout(800);
    const before = await shownWords(page);

    await page.reload();
    await page.locator('.chat-main').waitFor({ timeout: 15_000 });
    await expectEveryWord(page, before, 'right after the reload');
    await lastReply(page).getByRole('button', { name: 'Copy' }).waitFor({ timeout: 30_000 });
    await expectEveryWord(page, before, 'once the reply ended');
    const text = await pageText(page);
    assert.equal(count(text, FIRST_SENTENCE), 1, 'the part shown before the steer is there once');
    assert.equal(count(text, LAST_SENTENCE), 1, 'the reply ends');
    await screenshot('history-steer-reloaded-dark');
    assert.deepEqual(problems, []);
  }),
);

test('history: a reload while a reply streams shows the whole reply once it ends', () =>
  withApp({ seedDemo: true, speed: 1 }, async ({ page, goto, problems }) => {
    await openChat(page, goto);
    await send(page, 'Write something long');
    await waitForText(page, 150);
    const before = await shownWords(page);

    await page.reload();
    await page.locator('.chat-main').waitFor({ timeout: 15_000 });
    await expectEveryWord(page, before, 'right after the reload');
    await lastReply(page).getByRole('button', { name: 'Copy' }).waitFor({ timeout: 30_000 });
    const text = await pageText(page);
    assert.equal(count(text, FIRST_SENTENCE), 1);
    assert.equal(count(text, LAST_SENTENCE), 1);
    assert.equal(await page.locator('article.message.is-assistant[aria-busy="true"]').count(), 0, 'nothing is left streaming');
    assert.deepEqual(problems, []);
  }),
);

test('history: a reply that ends while the page is away is whole when it comes back', () =>
  withApp({ seedDemo: true, speed: 0.4 }, async ({ page, goto, origin, problems }) => {
    await openChat(page, goto);
    await send(page, 'Write something long');
    await waitForText(page, 80);
    const before = await shownWords(page);

    await page.goto('about:blank');
    await page.waitForTimeout(6_000);
    await page.goto(`${origin}/home/`);
    await page.locator('.chat-main').waitFor({ timeout: 15_000 });
    await lastReply(page).getByRole('button', { name: 'Copy' }).waitFor({ timeout: 15_000 });
    await expectEveryWord(page, before, 'after coming back');
    const text = await pageText(page);
    assert.equal(count(text, FIRST_SENTENCE), 1);
    assert.equal(count(text, LAST_SENTENCE), 1);
    assert.deepEqual(problems, []);
  }),
);

/** Sends `n` messages to an agent's main chat over its socket, one turn after another. */
function talkTo(page, slug, n) {
  return page.evaluate(
    async ({ slug, n }) => {
      const token = await window.__QUILLMOOR__.invoke('tolved_token');
      const ws = new WebSocket(`ws://127.0.0.1:9410/agents/${slug}/chat?session_slug=main&token=${encodeURIComponent(token)}`);
      await new Promise((resolve, reject) => {
        ws.onopen = resolve;
        ws.onerror = reject;
      });
      for (let i = 1; i <= n; i += 1) {
        const ended = new Promise((resolve) => {
          ws.onmessage = (event) => {
            const frame = JSON.parse(event.data);
            if (frame.type === 'turn_result' || frame.type === 'error') resolve();
          };
        });
        ws.send(JSON.stringify({ message: `question ${i}` }));
        await ended;
      }
      ws.close();
    },
    { slug, n },
  );
}

for (const colorScheme of ['dark', 'light']) {
  test(`history: a fresh browser profile shows what the service holds, and scrolling up reaches older messages (${colorScheme})`, () =>
    withApp({ seedDemo: true, colorScheme }, async ({ page, goto, sim, origin, problems }) => {
      await openChat(page, goto);
      // 55 turns on top of the seeded two messages: more than one page of 100.
      await talkTo(page, 'ada', 55);

      const context = await page.context().browser().newContext({ viewport: { width: 1280, height: 800 }, colorScheme });
      await new FakeShell(sim).install(context);
      const fresh = await context.newPage();
      // Every place the message list passes through while the chat opens.
      await fresh.addInitScript(() => {
        window.listTops = [];
        document.addEventListener('scroll', (event) => event.target.classList?.contains('message-list') && window.listTops.push(event.target.scrollTop), true);
      });
      const freshProblems = [];
      fresh.on('pageerror', (error) => freshProblems.push(error.message));
      await fresh.goto(`${origin}/home/`);
      await fresh.locator('.chat-main').waitFor({ timeout: 15_000 });
      await fresh.locator('.user-bubble', { hasText: /^\s*question 55\s*$/ }).waitFor({ timeout: 15_000 });
      assert.equal(await fresh.getByText('Can you summarise my week?').count(), 0, 'the oldest messages wait for a scroll');
      await fresh.getByRole('button', { name: 'Load earlier messages' }).waitFor();

      const list = fresh.locator('.message-list');
      // The history arrives after the list is drawn: the list jumps to its end instead of sweeping
      // through everything above, which would carry off a scroll made meanwhile.
      await fresh.waitForFunction(() => {
        const element = document.querySelector('.message-list');
        return element && element.scrollHeight - element.scrollTop - element.clientHeight < 2;
      });
      const { tops, end } = await list.evaluate((element) => ({ tops: window.listTops, end: element.scrollHeight - element.clientHeight }));
      assert.deepEqual(tops.filter((top) => top > 0 && top < end - 1000), [], 'the list passed through the history on its way to the end');
      const firstBefore = await fresh.locator('article.message').first().getAttribute('data-message-id');
      await list.evaluate((element) => (element.scrollTop = 0));
      await fresh.getByText('Can you summarise my week?').waitFor({ timeout: 10_000 });
      await fresh.getByRole('button', { name: 'Load earlier messages' }).waitFor({ state: 'detached', timeout: 10_000 });
      // The message that was at the top is still in view: the list kept the reading position.
      const kept = await fresh.locator(`article.message[data-message-id="${firstBefore}"]`).evaluate((element) => {
        const box = element.getBoundingClientRect();
        const view = element.closest('.message-list').getBoundingClientRect();
        return box.bottom > view.top && box.top < view.bottom;
      });
      assert.ok(kept, 'the message that was at the top stays in view after older ones arrive');
      const users = await fresh.locator('article.message.is-user .user-bubble').allTextContents();
      assert.deepEqual(
        users.map((t) => t.trim()),
        ['Can you summarise my week?', ...Array.from({ length: 55 }, (_, i) => `question ${i + 1}`)],
        'every message once, in order',
      );
      await list.evaluate((element) => (element.scrollTop = 0));
      mkdirSync(resultsDir, { recursive: true });
      await fresh.screenshot({ path: join(resultsDir, `history-fresh-profile-top-${colorScheme}.png`) });
      await context.close();
      assert.deepEqual(freshProblems, []);
      assert.deepEqual(problems, []);
    }),
  );
}

test('history: a long chat scrolled up by the page stays where each step put it', () =>
  withApp({ simArgs: ['--seed-history', '400'] }, async ({ page, goto, problems }) => {
    // Only rows on screen are drawn in a chat this long; rows measured for the first time above
    // the view correct the position by their size, and must not undo a scroll the page made.
    await openSeededChat(page, goto);
    await loadEarlier(page, 400);
    await page.evaluate(() => window.__benchProbe.toEnd());
    const moves = await page.evaluate(async () => {
      const list = document.querySelector('.message-list');
      const frame = () => new Promise((done) => requestAnimationFrame(done));
      const step = 600;
      const moved = [];
      // One step a frame, as a page's own scroll goes: the rows drawn for one step are measured
      // in the frame that takes the next.
      for (let i = 0; i < 24 && list.scrollTop > step; i += 1) {
        const before = list.scrollTop;
        list.scrollTop = before - step;
        await frame();
        moved.push(Math.round(before - list.scrollTop));
      }
      return moved;
    });
    assert.ok(moves.length >= 20, `the chat was long enough to scroll: ${moves}`);
    assert.deepEqual(moves.filter((px) => px < 300), [], `every step moved the list up by most of its 600 px: ${moves}`);
    assert.deepEqual(problems, []);
  }),
);

test('history: a reply streamed into a long chat grows in place, the rows stacked and the list at its end', () =>
  withApp({ simArgs: ['--seed-history', '400'] }, async ({ page, goto, problems }) => {
    // In a chat this long a row that grows moves the rows and sets the list's height in place,
    // without the list being drawn again: the places must still add up.
    await openSeededChat(page, goto);
    await loadEarlier(page, 400);
    await page.evaluate(() => window.__benchProbe.toEnd());
    const box = page.getByRole('combobox', { name: /^Message / });
    await box.fill('benchmark 3s 2000/s');
    await box.press('Enter');
    await page.locator('article.message.is-assistant .markdown.has-caret').waitFor({ timeout: 10_000 });
    await page.locator('.chat-header').getByText('Idle').waitFor({ timeout: 30_000 });
    // The list follows the end at most every 100 ms, gliding: give it that long to settle.
    await page.waitForTimeout(1000);
    const shape = await page.evaluate(() => {
      const list = document.querySelector('.message-list');
      const container = document.querySelector('.virtual-rows');
      const box = (element) => element.getBoundingClientRect();
      const rows = [...container.querySelectorAll(':scope > .virtual-row')].sort((a, b) => box(a).top - box(b).top);
      const gaps = rows.slice(1).map((row, i) => Math.round(box(row).top - box(rows[i]).bottom));
      const last = rows.at(-1);
      return {
        rows: rows.length,
        gaps,
        endGap: Math.round(box(container).bottom - box(last).bottom),
        replyText: last.querySelector('article.message.is-assistant') ? last.textContent.length : 0,
        fromEnd: list.scrollHeight - list.clientHeight - list.scrollTop,
      };
    });
    assert.ok(shape.rows > 3 && shape.rows < 60, `only the rows near the view are drawn: ${shape.rows}`);
    assert.deepEqual(shape.gaps.filter((gap) => Math.abs(gap) > 1), [], `the rows neither overlap nor part: ${shape.gaps}`);
    assert.ok(Math.abs(shape.endGap) <= 1, `the list ends where its last row does: ${shape.endGap}`);
    assert.ok(shape.replyText > 4000, `the last row holds the whole reply (6,000 characters of Markdown): ${shape.replyText}`);
    assert.ok(shape.fromEnd <= 2, `the list followed the reply to its end: ${shape.fromEnd} px short`);
    assert.deepEqual(problems, []);
  }),
);
