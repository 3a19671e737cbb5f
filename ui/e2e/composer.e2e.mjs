import assert from 'node:assert/strict';
import { test, withApp } from './harness.mjs';

const composer = (page) => page.getByRole('combobox', { name: /^Message / });
const notes = { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('Buy seeds. Fix the drip line.') };

async function openChat(page, goto) {
  await goto('/home/');
  await page.locator('.chat-main').waitFor({ timeout: 15_000 });
  await page.locator('.chat-header').getByText('Idle').waitFor({ timeout: 15_000 });
}

async function stageNotes(page) {
  await page.locator('.composer input[type="file"]').setInputFiles(notes);
  await page.locator('.staged-chip').getByText('notes.txt').waitFor();
}

const pageErrors = (problems) => problems.filter((problem) => problem.startsWith('page error'));

test('composer: the connection drops during an upload; nothing is sent, text and file stay, and the message goes once the service is back', () =>
  withApp({ seedDemo: true, speed: 0.3 }, async ({ page, goto, sim, screenshot, problems }) => {
    await openChat(page, goto);
    let drop = true;
    await page.route('**/agents/ada/inbox', async (route) => {
      if (!drop) return route.continue();
      // The file reaches the service and is stored; the service then goes away before the page
      // reads its answer, so the answer arrives while the chat is disconnected.
      const response = await route.fetch({ url: `${sim.base}/agents/ada/inbox` });
      await sim.pause();
      await page.locator('.chat-banner').waitFor({ timeout: 15_000 });
      await route.fulfill({ response });
    });

    await stageNotes(page);
    await composer(page).fill('Here are my notes');
    await composer(page).press('Enter');
    const alert = page.locator('.composer-error');
    await alert.waitFor({ timeout: 20_000 });
    assert.match(await alert.textContent(), /^Not sent — the connection dropped during the upload\./);
    assert.equal(await composer(page).inputValue(), 'Here are my notes', 'the text stays in the box');
    assert.equal(await page.locator('.staged-chip').count(), 1, 'the file stays staged');
    assert.equal(await page.locator('.composer-icon.is-busy').count(), 0, 'the send has ended');
    assert.equal(await page.locator('article.message.is-user').filter({ hasText: 'Here are my notes' }).count(), 0);
    await screenshot('composer-upload-dropped-dark');

    drop = false;
    await sim.resume();
    await page.locator('.chat-banner').waitFor({ state: 'detached', timeout: 30_000 });
    const send = page.getByRole('button', { name: 'Send', exact: true });
    await page.waitForFunction(() => !document.querySelector('.composer-send')?.hasAttribute('disabled'), null, { timeout: 15_000 });
    await send.click();
    const sent = page.locator('article.message.is-user').filter({ hasText: 'Here are my notes' });
    await sent.waitFor({ timeout: 15_000 });
    await sent.getByText('notes.txt').waitFor();
    await page.locator('article.message.is-assistant').last().getByRole('button', { name: 'Copy' }).waitFor({ timeout: 20_000 });
    assert.equal(await composer(page).inputValue(), '');
    assert.equal(await page.locator('.staged-chip').count(), 0);
    assert.equal(await page.locator('.composer-error').count(), 0, 'the note goes with the next send');
    assert.deepEqual(pageErrors(problems), []);
  }),
);

test('composer: text typed while an upload runs stays in the box, and only the sent text goes', () =>
  withApp({ seedDemo: true, speed: 0.3 }, async ({ page, goto, screenshot, problems }) => {
    await openChat(page, goto);
    let release = () => {};
    const held = new Promise((done) => (release = done));
    await page.route('**/agents/ada/inbox', async (route) => {
      await held;
      await route.continue();
    });

    await stageNotes(page);
    const box = composer(page);
    await box.fill('Here are my notes');
    await box.press('Enter');
    await page.locator('.composer-icon.is-busy').waitFor();
    await page.keyboard.type(' P.S. bring snacks');
    await screenshot('composer-typing-during-upload-dark');
    release();

    const sent = page.locator('article.message.is-user').filter({ hasText: 'Here are my notes' });
    await sent.waitFor({ timeout: 15_000 });
    assert.equal((await sent.locator('.user-bubble').textContent()).trim(), 'Here are my notes');
    await page.locator('.composer-icon.is-busy').waitFor({ state: 'detached' });
    assert.equal(await box.inputValue(), 'P.S. bring snacks', 'what was typed during the upload is kept');
    await page.locator('article.message.is-assistant').last().getByRole('button', { name: 'Copy' }).waitFor({ timeout: 20_000 });
    await box.press('Enter');
    await page.locator('article.message.is-user').filter({ hasText: 'P.S. bring snacks' }).waitFor({ timeout: 15_000 });
    assert.deepEqual(pageErrors(problems), []);
  }),
);
