// axe-core over every page and the main states of the chat, in both themes: no serious or critical
// finding beyond the exceptions listed (with their reasons) in a11yExceptions.mjs.
import assert from 'node:assert/strict';
import { expectNoSeriousA11yViolations, test, withApp } from './harness.mjs';

const composer = (page) => page.getByRole('combobox', { name: /^Message / });
const sidebar = (page) => page.getByRole('navigation', { name: 'Quillmoors and groups' });
const lastReply = (page) => page.locator('article.message.is-assistant').last();

async function addGroup(sim, name, members) {
  await sim.request('/groups', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name, members }),
  });
}

async function send(page, text) {
  await composer(page).fill(text);
  await composer(page).press('Enter');
}

for (const theme of ['dark', 'light']) {
  const check = (page, state) => expectNoSeriousA11yViolations(page, `${state}, ${theme}`);

  test(`a11y: the chat, its menus, dialogs and cards in the ${theme} theme`, () =>
    withApp({ seedDemo: true, speed: 0.6, colorScheme: theme }, async ({ page, goto, sim, problems }) => {
      await addGroup(sim, 'Garden crew', ['agent:ada', 'agent:bruno']);
      await goto('/home/');
      await page.locator('.chat-header').getByText('Idle').waitFor({ timeout: 15_000 });
      await check(page, 'chat, idle');

      // A reply on its way: the sidebar and the header say "Working", both Stop controls show.
      await send(page, 'Tell me a long story');
      await sidebar(page).locator('.sidebar-working').waitFor({ timeout: 10_000 });
      await lastReply(page).locator('.message-text').first().waitFor({ timeout: 10_000 });
      await check(page, 'chat, reply streaming');
      await page.getByRole('button', { name: 'Stop Ada' }).click();
      const stopAda = page.getByRole('dialog', { name: 'Stop Ada?' });
      await stopAda.waitFor();
      await check(page, 'stop-agent confirmation');
      await stopAda.getByRole('button', { name: 'Cancel' }).click();
      await lastReply(page).getByRole('button', { name: 'Copy' }).waitFor({ timeout: 30_000 });

      // A finished reply with context chips, a plan card, work groups, a delegation and a table.
      await send(page, 'Give me the showcase');
      await page.locator('.plan-card').waitFor({ timeout: 20_000 });
      await lastReply(page).getByRole('button', { name: 'Copy' }).waitFor({ timeout: 40_000 });
      await check(page, 'chat, finished showcase reply');

      await composer(page).fill('/');
      await page.getByRole('listbox', { name: 'Commands' }).waitFor();
      await check(page, 'slash command list');
      await composer(page).press('Escape');
      await composer(page).press('Escape');

      await send(page, 'This needs permission to run');
      await page.locator('.decision-card').waitFor({ timeout: 15_000 });
      await check(page, 'permission card');
      await page.locator('.decision-card').getByRole('button', { name: 'Allow once' }).click();
      await page.locator('.decision-card').waitFor({ state: 'detached', timeout: 10_000 });
      await lastReply(page).getByRole('button', { name: 'Copy' }).waitFor({ timeout: 20_000 });

      await sidebar(page).getByRole('button', { name: 'More actions for Bruno' }).click();
      await page.getByRole('menu', { name: 'Bruno actions' }).waitFor();
      await check(page, 'agent menu');
      await page.keyboard.press('Escape');

      await sidebar(page).getByRole('button', { name: 'New agent or group' }).click();
      await page.getByRole('menu', { name: 'New' }).waitFor();
      await check(page, 'new menu');
      await page.getByRole('menuitem', { name: 'New agent' }).click();
      await page.getByRole('dialog', { name: 'New agent' }).waitFor();
      await check(page, 'new-agent dialog');
      await page.keyboard.press('Escape');

      await sidebar(page).getByRole('button', { name: 'New agent or group' }).click();
      await page.getByRole('menuitem', { name: 'New group' }).click();
      const newGroup = page.getByRole('dialog', { name: 'New group' });
      await newGroup.getByLabel('Name').fill('Book club');
      await newGroup.getByRole('checkbox', { name: /Ada/ }).check();
      await check(page, 'new-group dialog');
      await newGroup.getByRole('button', { name: 'Create group' }).click();
      await newGroup.waitFor({ state: 'detached', timeout: 10_000 });

      await sidebar(page).getByRole('button', { name: 'More actions for Book club' }).click();
      const groupMenu = page.getByRole('menu', { name: 'Book club actions' });
      await check(page, 'group menu');
      await groupMenu.getByRole('menuitem', { name: 'Delete' }).click();
      const confirm = page.getByRole('dialog', { name: 'Delete Book club?' });
      await confirm.waitFor();
      await check(page, 'delete-group confirmation');
      await confirm.getByRole('button', { name: 'Cancel' }).click();

      // Stopped by the user: the start-up card stands in for the messages.
      await send(page, 'Tell me a long story');
      await page.getByRole('button', { name: 'Stop Ada' }).click();
      await page.getByRole('dialog', { name: 'Stop Ada?' }).getByRole('button', { name: 'Stop agent' }).click();
      await page.getByRole('heading', { name: 'Stopped by you' }).waitFor({ timeout: 15_000 });
      // The header's Stop went with the work; the focus lands on what stands in its place.
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Re-enable');
      await check(page, 'start-up card');
      assert.deepEqual(problems.filter((problem) => problem.startsWith('page error')), []);
    }),
  );

  test(`a11y: the settings frame, each of its tabs, and the header's model menu in the ${theme} theme`, () =>
    withApp({ seedDemo: true, colorScheme: theme }, async ({ page, goto }) => {
      await goto('/home/');
      await page.locator('.chat-header').getByText('Idle').waitFor({ timeout: 15_000 });
      const header = page.locator('.chat-header');
      await header.getByRole('button', { name: /^Model: / }).click();
      await header.getByRole('menu', { name: 'Model' }).waitFor();
      await check(page, 'header model menu');
      await page.keyboard.press('Escape');

      await sidebar(page).getByRole('button', { name: 'Settings' }).click();
      const settings = page.getByRole('dialog', { name: 'Settings' });
      await settings.waitFor();
      const tabs = await settings.getByRole('tab').allTextContents();
      assert.ok(tabs.length > 1, `the frame lists its tabs (${tabs.join(', ')})`);
      for (const name of tabs) {
        await settings.getByRole('tab', { name, exact: true }).click();
        await settings.getByRole('heading', { name, level: 2 }).waitFor();
        await check(page, `settings, ${name}`);
      }
    }),
  );

  test(`a11y: the start-up gate, the gallery and the other pages in the ${theme} theme`, () =>
    withApp({ colorScheme: theme }, async ({ page, shell, goto }) => {
      shell.health = () => ({ status: 'starting', error: null, log_tail: [] });
      await goto('/home/');
      await page.getByText('Starting Quillmoor…').waitFor();
      await check(page, 'gate, loading');

      shell.health = () => ({ status: 'failed', error: 'tolved exited: exit code: 1', log_tail: ['OSError: address in use'] });
      await page.reload();
      await page.getByRole('heading', { name: 'Quillmoor’s engine didn’t start' }).waitFor({ timeout: 15_000 });
      await check(page, 'gate, engine failed');

      // No agents yet: the gate opens onboarding.
      shell.health = () => ({ status: 'running', error: null, log_tail: [] });
      await page.reload();
      await page.locator('[data-gate-state="onboarding"]').waitFor({ timeout: 15_000 });
      await check(page, 'gate, onboarding');

      await goto('/chat-gallery/');
      await page.getByRole('heading', { name: 'Component gallery' }).waitFor();
      await page.getByRole('heading', { name: 'Beings' }).waitFor();
      await check(page, 'component gallery');

      await goto('/beings/');
      await page.getByText('Not available in this build.').waitFor();
      await check(page, 'beings page');

      await goto('/no-such-page/');
      await page.getByRole('heading', { name: 'Page not found' }).waitFor();
      await check(page, 'not-found page');
    }),
  );
}
