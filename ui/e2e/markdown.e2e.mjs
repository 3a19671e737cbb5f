import assert from 'node:assert/strict';
import { expectNoSeriousA11yViolations, test, withApp } from './harness.mjs';

const composer = (page) => page.getByRole('combobox', { name: /^Message / });
const lastUserBubble = (page) => page.locator('article.message.is-user .user-bubble').last();
const lastReply = (page) => page.locator('article.message.is-assistant').last();

async function openChat(page, goto) {
  await goto('/home/');
  await page.locator('.chat-main').waitFor({ timeout: 15_000 });
  await page.locator('.chat-header').getByText('Idle').waitFor({ timeout: 15_000 });
}

/** Types into the composer key by key, as a person does; Shift+Enter between lines. */
async function typeLines(page, lines) {
  await composer(page).click();
  for (const [i, line] of lines.entries()) {
    if (i > 0) await page.keyboard.press('Shift+Enter');
    await page.keyboard.type(line);
  }
}

test('markdown: a message typed on several lines keeps its lines in the sent bubble, the composer’s bullets too', () =>
  withApp({ seedDemo: true, speed: 0.3 }, async ({ page, goto, screenshot, problems }) => {
    await openChat(page, goto);
    await typeLines(page, ['first line', 'second line']);
    await page.keyboard.press('Enter');
    await lastUserBubble(page).getByText('second line').waitFor();
    assert.equal(await lastUserBubble(page).innerText(), 'first line\nsecond line');
    await lastReply(page).getByRole('button', { name: 'Copy' }).waitFor({ timeout: 15_000 });

    // "-" and a blank make a bullet; Shift+Enter on a bullet starts the next one.
    await typeLines(page, ['- milk', 'eggs']);
    assert.equal(await composer(page).inputValue(), '  • milk\n  • eggs');
    await page.keyboard.press('Enter');
    await lastUserBubble(page).getByText('• eggs').waitFor();
    assert.equal(await lastUserBubble(page).innerText(), '• milk\n• eggs');
    await lastReply(page).getByRole('button', { name: 'Copy' }).waitFor({ timeout: 15_000 });
    await screenshot('markdown-user-lines-dark');
    assert.deepEqual(problems, []);
  }),
);

test('markdown: inline code in a sent bubble reads on the bubble in the light theme', () =>
  withApp({ seedDemo: true, speed: 0.3, colorScheme: 'light' }, async ({ page, goto, screenshot, problems }) => {
    await openChat(page, goto);
    await composer(page).fill('please run `npm test` for me');
    await composer(page).press('Enter');
    await lastUserBubble(page).locator('code', { hasText: 'npm test' }).waitFor();
    await lastReply(page).getByRole('button', { name: 'Copy' }).waitFor({ timeout: 15_000 });
    // The contrast check covers the code's text against what is drawn behind it.
    await expectNoSeriousA11yViolations(page, 'markdown: inline code in a sent bubble, light');
    await screenshot('markdown-user-code-light');
    assert.deepEqual(problems, []);
  }),
);

test('markdown: a relative link in a reply leaves the chat on screen; a web link opens in the browser', () =>
  withApp({ seedDemo: true, speed: 0.3, colorScheme: 'light' }, async ({ page, goto, shell, screenshot, problems }) => {
    await openChat(page, goto);
    // The stand-in's plain reply quotes the message, so the reply holds both links.
    await composer(page).fill('Open [the draft](draft.md) or [the site](https://example.org/docs)');
    await composer(page).press('Enter');
    const reply = lastReply(page);
    await reply.getByRole('button', { name: 'Copy' }).waitFor({ timeout: 15_000 });
    const chatAddress = page.url();

    const relative = reply.getByText('the draft', { exact: true });
    await relative.click();
    await page.waitForTimeout(500);
    assert.equal(page.url(), chatAddress);
    await composer(page).waitFor();
    assert.equal(await relative.getAttribute('title'), 'draft.md', 'the text names where it points');
    assert.equal(await reply.getByRole('link', { name: 'the draft' }).count(), 0, 'it is not a link');

    await reply.getByRole('link', { name: 'the site' }).click();
    await page.waitForTimeout(300);
    assert.equal(page.url(), chatAddress);
    assert.deepEqual(shell.callsOf('openUrl').map((call) => call.args.url), ['https://example.org/docs']);
    await reply.hover();
    await screenshot('markdown-links-light');
    assert.deepEqual(problems, []);
  }),
);

test('markdown: a table streamed in small pieces never shows raw pipes on the way', () =>
  withApp({ seedDemo: true, speed: 1 }, async ({ page, goto, problems }) => {
    await openChat(page, goto);
    // Every change to the reply is looked at as it happens, not only once the table is done.
    await page.evaluate(() => {
      const seen = (window.__rawPipes = []);
      const observer = new MutationObserver(() => {
        const reply = [...document.querySelectorAll('article.message.is-assistant .markdown')].at(-1);
        if (!reply) return;
        for (const line of reply.innerText.split('\n')) if (/^\s*\|/.test(line)) seen.push(line);
      });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await composer(page).fill('Compare them in a table');
    await composer(page).press('Enter');
    const reply = lastReply(page);
    await reply.getByRole('button', { name: 'Copy' }).waitFor({ timeout: 30_000 });
    assert.equal(await reply.locator('table tr').count(), 4);
    assert.deepEqual(await page.evaluate(() => window.__rawPipes), []);
    assert.deepEqual(problems, []);
  }),
);
