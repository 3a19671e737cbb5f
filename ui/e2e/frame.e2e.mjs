import assert from 'node:assert/strict';
import { test, withApp } from './harness.mjs';

const backgroundOf = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
const themeOf = (page) => page.evaluate(() => document.documentElement.dataset.theme);

test('appearance: choosing Day recolours the page without reloading, and the next load starts light', () =>
  withApp({ colorScheme: 'dark' }, async ({ page, shell, goto, screenshot, problems }) => {
    await goto('/chat-gallery/');
    await page.getByRole('heading', { name: 'Component gallery' }).waitFor();
    await page.evaluate(() => document.fonts.ready);
    assert.equal(await themeOf(page), 'vulcan');
    assert.equal(await backgroundOf(page), 'rgb(31, 26, 32)');
    assert.equal(await page.evaluate(() => document.fonts.check('16px "Hanken Grotesk"')), true);
    await screenshot('gallery-vulcan');

    const chromeBackground = () => page.locator('.chrome').evaluate((el) => getComputedStyle(el).backgroundColor);
    assert.equal(await chromeBackground(), 'rgb(23, 19, 26)');

    await page.evaluate(() => (window.__sameDocument = true));
    await page.getByLabel('Day').check();
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
    assert.equal(await backgroundOf(page), 'rgb(246, 244, 241)');
    // Chrome regions (the rail, code-block frames) stay dark in the light theme.
    assert.equal(await chromeBackground(), 'rgb(21, 18, 16)');
    assert.equal(await page.evaluate(() => window.__sameDocument), true, 'the page was not reloaded');
    assert.equal(await page.evaluate(() => localStorage.getItem('quillmoor.appearance')), 'day');
    assert.deepEqual(shell.callsOf('setBackgroundColor').at(-1).args, { hex: '#faf9f7' });
    await screenshot('gallery-day');

    // The head script applies the mirrored choice before anything else runs.
    await page.reload({ waitUntil: 'commit' });
    await page.waitForFunction(() => document.documentElement.dataset.theme !== undefined);
    assert.equal(await themeOf(page), 'light');
    assert.deepEqual(problems, []);
  }),
);

test('appearance: Match system follows the operating system live', () =>
  withApp({ colorScheme: 'dark' }, async ({ page, goto }) => {
    await goto('/chat-gallery/');
    await page.getByLabel('Match system').check();
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'vulcan');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'vulcan');
  }),
);

test('pages: every page has the frame head, /skills/ moves on to /home/, unknown paths get the 404 page', () =>
  withApp(async ({ page, goto, origin }) => {
    for (const path of ['/', '/home/', '/beings/', '/chat-gallery/']) {
      const answer = await goto(path);
      assert.equal(answer.status(), 200, path);
      assert.equal(await page.title().then((title) => title.endsWith('Quillmoor')), true, path);
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'en', path);
      const description = await page.locator('meta[name="description"]').getAttribute('content');
      assert.equal(description, 'Quillmoor desktop app for running and chatting with your own AI agents.', path);
    }

    await goto('/skills/');
    await page.waitForURL(`${origin}/home/`);

    const missing = await goto('/no-such-page/');
    assert.equal(missing.status(), 404);
    await page.getByRole('heading', { name: 'Page not found' }).waitFor();
  }),
);

test('motion: with reduced motion asked for, durations are zero and the loading text stops pulsing', () =>
  withApp(async ({ page, shell, goto }) => {
    shell.health = () => ({ status: 'starting', error: null, log_tail: [] });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await goto('/home/');
    const text = page.getByText('Starting Quillmoor…');
    await text.waitFor();
    const motion = await text.evaluate((el) => {
      const style = getComputedStyle(el);
      const root = getComputedStyle(document.documentElement);
      return {
        iterations: style.animationIterationCount,
        duration: style.animationDuration,
        fast: root.getPropertyValue('--duration-fast').trim(),
        slow: root.getPropertyValue('--duration-slow').trim(),
      };
    });
    assert.deepEqual(motion, { iterations: '1', duration: '0s', fast: '0s', slow: '0s' });

    await page.emulateMedia({ reducedMotion: 'no-preference' });
    assert.equal(await text.evaluate((el) => getComputedStyle(el).animationIterationCount), 'infinite');
  }),
);
