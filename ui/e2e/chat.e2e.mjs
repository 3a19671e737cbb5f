import assert from 'node:assert/strict';
import { test, withApp } from './harness.mjs';

const composer = (page) => page.getByRole('textbox', { name: /^Message / });

async function openChat(page, goto) {
  await goto('/home/');
  await page.locator('.chat-main').waitFor({ timeout: 15_000 });
  await page.locator('.chat-header').getByText('Idle').waitFor({ timeout: 15_000 });
}

async function send(page, text) {
  const box = composer(page);
  await box.fill(text);
  await box.press('Enter');
}

const lastReply = (page) => page.locator('article.message.is-assistant').last();

test('chat: a streamed reply renders as Markdown and a table streamed in pieces ends up as a table', () =>
  withApp({ seedDemo: true, speed: 0.3 }, async ({ page, goto, screenshot, problems }) => {
    await openChat(page, goto);
    await send(page, 'Please show me a table');
    await page.locator('article.message.is-user').last().getByText('Please show me a table').waitFor();
    const reply = lastReply(page);
    await reply.locator('table').waitFor({ timeout: 15_000 });
    await reply.getByRole('button', { name: 'Copy' }).waitFor({ timeout: 15_000 });
    const rows = await reply.locator('table tr').count();
    assert.ok(rows >= 3, `the table has its header and rows (${rows})`);
    assert.equal(await reply.locator('text=/^\\|/').count(), 0, 'no raw pipe rows are left as text');
    await screenshot('chat-table-dark');
    assert.deepEqual(problems, []);
  }),
);
