// Chat figures taken in Debian's Chromium: the built interface against the stand-in, with the
// in-page probe switched on. Streaming: a chat of `earlier` messages, the benchmark cue sent from
// the composer, the probe's figures for the whole stream, in a page driven over the bare DevTools
// pipe (leanPage.mjs). Long chat: a chat of `long` messages read in full, opened from another
// agent (time to the first frame drawn with it) and scrolled from its end to its start.

import { withApp } from '../../e2e/harness.mjs';
import { withLeanApp } from './leanPage.mjs';
import { STREAM_MARKS, TRACE_CATEGORIES, traceFrameWork } from './traceWork.mjs';

/**
 * Opens the first page with the probe on and waits for the seeded chat to show. Only calls that
 * playwright's page and the lean page share are used.
 */
export async function openSeededChat(page, goto) {
  await page.addInitScript(() => {
    window.__benchMarks = [];
  });
  await goto('/home/');
  await page.waitForFunction(
    () =>
      document.querySelector('.chat-header')?.textContent?.includes('Idle') &&
      document.querySelector('article.message') !== null &&
      window.__benchProbe !== undefined,
    null,
    { timeout: 30_000 },
  );
}

/** Reads earlier pages until the chat holds `count` messages, with the list's own button. */
export async function loadEarlier(page, count) {
  for (;;) {
    const shown = await page.evaluate(() => window.__benchProbe.messageCount());
    if (shown >= count) return shown;
    // Clicked in the page: a click from outside would scroll the list to the button first, and
    // scrolling near the top asks for the same page by itself.
    await page.waitForFunction(() => {
      const button = [...document.querySelectorAll('.history-more button')].find((b) => b.textContent === 'Load earlier messages');
      button?.click();
      return button !== undefined;
    }, null, { timeout: 30_000 });
    await page.waitForFunction((before) => window.__benchProbe.messageCount() > before, shown, { timeout: 30_000 });
  }
}

/** Sends the benchmark cue from the composer and waits for the probe's figures of the reply. */
async function streamReply(page, seconds, rate) {
  await page.evaluate(() => document.querySelector('.composer-input')?.focus());
  await page.insertText(`benchmark ${seconds}s ${rate}/s`);
  await page.pressEnter();
  await page.waitForFunction(() => (window.__benchStreamFigures ?? []).length > 0, null, {
    timeout: (seconds + 60) * 1000,
  });
  return page.evaluate(() => window.__benchStreamFigures[0]);
}

/** Runs `body` with a lean page showing a seeded chat of `earlier` messages, read in full, at its end. */
async function withSeededChat(earlier, body) {
  let result = null;
  await withLeanApp({ simArgs: ['--seed-history', String(earlier)] }, async ({ page, goto }) => {
    await openSeededChat(page, goto);
    await loadEarlier(page, earlier);
    await page.evaluate(() => window.__benchProbe.toEnd());
    result = await body(page);
  });
  return result;
}

export function streamFigures({ earlier, seconds, rate }) {
  return withSeededChat(earlier, async (page) => {
    const idle = await page.evaluate(() => window.__benchProbe.measureIdle(3000));
    await page.evaluate(() => window.__benchProbe.watchStreams());
    return { ...(await streamReply(page, seconds, rate)), idle };
  });
}

/**
 * The idle page traced for 3 s between the same marks, asking for every frame as a stream or a
 * scroll does (an idle page draws none): the reference of a traced figure.
 */
async function tracedIdle(page) {
  const events = await page.traced(TRACE_CATEGORIES, () =>
    page.evaluate(async ({ start, end }) => {
      let drawing = true;
      const draw = () => drawing && requestAnimationFrame(draw);
      requestAnimationFrame(draw);
      performance.mark(start);
      await new Promise((done) => setTimeout(done, 3000));
      performance.mark(end);
      drawing = false;
    }, STREAM_MARKS),
  );
  return traceFrameWork(events);
}

/**
 * The same stream in a fresh page with the probe's hop chain off, traced by the browser: the
 * main thread's processor time per frame and its long tasks (traceWork.mjs), beside the same
 * figures of the idle page traced for 3 s.
 */
export function tracedStreamFigures({ earlier, seconds, rate }) {
  return withSeededChat(earlier, async (page) => {
    await page.evaluate(() => window.__benchProbe.watchStreams({ hops: false }));
    const idle = await tracedIdle(page);
    const events = await page.traced(TRACE_CATEGORIES, () => streamReply(page, seconds, rate));
    return { ...traceFrameWork(events), idle };
  });
}

/**
 * The long chat scrolled from its end to its start again, in a fresh page with the probe's hop
 * chain off and the browser tracing: the page's own frame intervals and the main thread's
 * processor time per frame, beside the idle page's.
 */
export function tracedScrollFigures({ messages, step }) {
  return withSeededChat(messages, async (page) => {
    const idle = await tracedIdle(page);
    const events = await page.traced(TRACE_CATEGORIES, () =>
      page.evaluate((px) => window.__benchProbe.measureScroll(px, { hops: false }), step),
    );
    return { ...traceFrameWork(events), idle };
  });
}

export async function longChatFigures({ messages, step }) {
  let figures = null;
  await withApp({ seedDemo: true, simArgs: ['--seed-history', String(messages)] }, async ({ page, goto }) => {
    await openSeededChat(page, goto);
    const loaded = await loadEarlier(page, messages);
    // Away to another agent, then back: the chat opens from what the window already holds.
    await page.locator('.sidebar-agent[data-agent-id="ada"] .sidebar-avatar').click();
    await page.locator('article.message').first().waitFor();
    const openMs = await page.evaluate(() =>
      window.__benchProbe.measureOpen(
        document.querySelector('.sidebar-agent[data-agent-id="bench"] .sidebar-avatar'),
        'bench',
      ),
    );
    // Let the list settle at its end before scrolling.
    await page.waitForTimeout(500);
    const scroll = await page.evaluate((px) => window.__benchProbe.measureScroll(px), step);
    figures = { loaded, openMs, scroll };
  });
  return figures;
}
