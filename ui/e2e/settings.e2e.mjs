import assert from 'node:assert/strict';
import { test, withApp } from './harness.mjs';

const sidebar = (page) => page.getByRole('navigation', { name: 'Quillmoors and groups' });
const settings = (page) => page.getByRole('dialog', { name: 'Settings' });
const selectedTab = (page) => settings(page).locator('[role="tab"][aria-selected="true"]');

async function openHome(page, goto) {
  await goto('/home/');
  await page.locator('.chat-main').waitFor({ timeout: 15_000 });
  await sidebar(page).getByRole('button', { name: /^Ada: / }).waitFor({ timeout: 15_000 });
}

async function openSettings(page) {
  await sidebar(page).getByRole('button', { name: 'Settings' }).click();
  await settings(page).waitFor();
  return settings(page);
}

async function chooseTab(page, name) {
  await settings(page).getByRole('tab', { name }).click();
  await settings(page).getByRole('heading', { name, level: 2 }).waitFor();
}

/** Only the refusals a test provokes on purpose may show up as failed requests. */
const unexpected = (problems) => problems.filter((line) => !/^422 for .*\/config$/.test(line));

test('settings: opened from the sidebar on the remembered tab, by keyboard, and from the chat’s sign-in banner on AI providers', () =>
  withApp({ seedDemo: true }, async ({ page, goto, screenshot, problems }) => {
    await openHome(page, goto);
    const dialog = await openSettings(page);
    assert.equal(await selectedTab(page).textContent(), 'AI providers', 'a first opening shows AI providers');

    // Keyboard only: the arrows move along a group of tabs, Enter opens one, Escape closes and
    // gives the focus back to the Settings button.
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'AI providers');
    const agentTabs = dialog.getByRole('tablist', { name: 'Ada' });
    await agentTabs.getByRole('tab', { name: 'General' }).focus();
    for (let i = 0; i < 8; i += 1) await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Routines');
    await page.keyboard.press('Enter');
    await dialog.getByRole('heading', { name: 'Routines', level: 2 }).waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Settings');
    await page.keyboard.press('Enter');
    await dialog.waitFor();
    assert.equal(await selectedTab(page).textContent(), 'Routines', 'the last tab chosen is remembered');

    // The picker chooses the agent; Bruno's file holds a setting the service ignores.
    await dialog.getByLabel('Configuring').selectOption('bruno');
    await dialog.getByText('What Bruno does on its own: regular check-ins and a nightly reflection.').waitFor();
    await dialog.getByText('1 setting in Bruno’s tolve.yaml was ignored.').waitFor();
    await dialog.getByRole('button', { name: 'Show details' }).click();
    assert.match(await dialog.getByRole('list', { name: 'Ignored settings' }).textContent(), /^heartbeat\.interval_minutes — It must be a whole number/);
    assert.equal(await dialog.getByLabel('Every … minutes').inputValue(), '30', 'the ignored interval shows as the default');
    await screenshot('settings-picker-bruno-dark');
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });

    // Bruno runs on ChatGPT, which is not connected: the chat's banner opens AI providers.
    await sidebar(page).getByRole('button', { name: /^Bruno: / }).click();
    const banner = page.locator('.chat-banner', { hasText: 'Connect your ChatGPT account to continue.' });
    await banner.getByRole('button', { name: 'Connect ChatGPT' }).click();
    await dialog.waitFor();
    assert.equal(await selectedTab(page).textContent(), 'AI providers');
    const chatgpt = dialog.getByRole('region', { name: 'ChatGPT account' });
    await chatgpt.getByRole('button', { name: 'Install Codex CLI' }).click();
    await chatgpt.getByText('Installed Codex CLI 0.46.0.').waitFor();
    await chatgpt.getByRole('button', { name: 'Connect ChatGPT' }).click();
    await chatgpt.getByRole('button', { name: 'Use this ChatGPT account' }).click({ timeout: 10_000 });
    await chatgpt.getByText('ChatGPT connected.').waitFor();
    await page.keyboard.press('Escape');
    await banner.waitFor({ state: 'detached' });
    assert.deepEqual(unexpected(problems), []);
  }),
);

test('settings: a heartbeat turned on every 45 minutes is in the agent’s document and still shown after a reload', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, screenshot, problems }) => {
    await openHome(page, goto);
    await openSettings(page);
    await chooseTab(page, 'Routines');
    const heartbeat = settings(page).getByRole('region', { name: 'Heartbeat', exact: true });
    await heartbeat.getByRole('switch', { name: 'Check in on a timer' }).check();
    await heartbeat.getByLabel('Every … minutes').fill('45');
    await heartbeat.getByLabel('Start time').fill('22:00');
    await heartbeat.getByLabel('End time').fill('06:00');
    await heartbeat.getByText('This window runs overnight, from 22:00 until 06:00 the next day, in the time zone below.').waitFor();
    await heartbeat.getByRole('button', { name: 'Save' }).click();
    await heartbeat.getByText('Saved. The running agent was updated.').waitFor();

    const doc = await sim.request('/agents/ada/config');
    assert.deepEqual(doc.heartbeat, { enabled: true, interval_minutes: 45, active_hours: '22:00-06:00' });
    await settings(page).getByRole('region', { name: 'Learning review' }).getByText(/^Today: 2 of 6 reviews/).waitFor();
    await screenshot('settings-routines-dark');

    // An interval the service cannot use is refused with its reason; the form keeps what was typed.
    await heartbeat.getByLabel('Every … minutes').fill('5000');
    await heartbeat.getByRole('button', { name: 'Save' }).click();
    await heartbeat
      .getByRole('alert')
      .filter({ hasText: 'heartbeat.interval_minutes must be a whole number of minutes from 1 to 1440; 5000 was given.' })
      .waitFor();
    assert.equal((await sim.request('/agents/ada/config')).heartbeat.interval_minutes, 45);

    await page.reload();
    await sidebar(page).getByRole('button', { name: /^Ada: / }).waitFor({ timeout: 15_000 });
    await openSettings(page);
    assert.equal(await selectedTab(page).textContent(), 'Routines');
    const again = settings(page).getByRole('region', { name: 'Heartbeat', exact: true });
    assert.equal(await again.getByRole('switch', { name: 'Check in on a timer' }).isChecked(), true);
    assert.equal(await again.getByLabel('Every … minutes').inputValue(), '45');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForTimeout(200);
    await screenshot('settings-routines-light');
    assert.deepEqual(unexpected(problems), []);
  }),
);

test('settings: a spending cap the service refuses snaps back with its reason; a switch shows the restart offer', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, problems }) => {
    await openHome(page, goto);
    await openSettings(page);
    await chooseTab(page, 'Model & memory');
    const cap = settings(page).getByRole('region', { name: 'Spending cap per reply' });
    const field = cap.getByLabel('Spending cap per reply');
    await field.fill('$ 5000');
    await cap.getByRole('button', { name: 'Save cap' }).click();
    await cap.getByRole('alert').filter({ hasText: 'claude.max_budget_usd must be an amount above $0 and at most $1000; 5000 was given.' }).waitFor();
    assert.equal(await field.inputValue(), '', 'the field shows the stored value again: no cap');
    await field.fill('1e3');
    await field.press('Enter');
    await cap.getByText('Enter an amount above $0, or leave it empty for no cap.').waitFor();
    await field.fill('2.50');
    await field.press('Enter');
    await cap.getByText('Saved. The running agent was updated.').waitFor();
    assert.equal(await field.inputValue(), '2.5');
    assert.equal((await sim.request('/agents/ada/config')).claude.max_budget_usd, 2.5);

    // A change the agent takes only after a restart says so and offers the restart.
    const memory = settings(page).getByRole('region', { name: 'Memory', exact: true });
    await memory.getByRole('switch', { name: 'Keep a history of file changes' }).check();
    await memory.getByText('Restart applies these changes and ends the current conversation.').waitFor();
    await memory.getByRole('button', { name: 'Restart' }).click();
    await memory.getByRole('button', { name: 'Restart' }).waitFor({ state: 'detached' });
    assert.equal((await sim.request('/agents/ada/config')).workspace.autocommit, true);
    assert.equal((await sim.request('/agents/ada/status')).status, 'running');
    assert.deepEqual(unexpected(problems), []);
  }),
);

test('settings: a model and effort chosen in the chat header show in Model & memory', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, screenshot, problems }) => {
    await openHome(page, goto);
    const header = page.locator('.chat-header');
    await header.getByRole('button', { name: 'Model: Sonnet 4.5' }).click();
    await header.getByRole('menu', { name: 'Model' }).getByRole('menuitemradio', { name: 'Opus' }).click();
    await header.getByRole('button', { name: 'Model: Opus' }).waitFor();
    await header.getByRole('button', { name: 'Effort Medium' }).click();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await header.getByRole('button', { name: 'Effort High' }).waitFor();
    const doc = await sim.request('/agents/ada/config');
    assert.deepEqual([doc.claude.model, doc.claude.effort], ['opus', 'high']);

    await openSettings(page);
    await chooseTab(page, 'Model & memory');
    const model = settings(page).getByRole('region', { name: 'Model', exact: true });
    assert.equal(await model.getByLabel('Claude model').inputValue(), 'opus');
    assert.equal(await model.getByLabel('Thinking effort').inputValue(), 'high');
    await screenshot('settings-model-dark');

    // And back the other way: the tab's choice is what the header shows.
    await model.getByLabel('Thinking effort').selectOption('');
    await model.getByText('Saved. The running agent was updated.').waitFor();
    await page.keyboard.press('Escape');
    await header.getByRole('button', { name: 'Effort xHigh' }).waitFor();
    await page.emulateMedia({ colorScheme: 'light' });
    await openSettings(page);
    await page.waitForTimeout(200);
    await screenshot('settings-model-light');
    assert.deepEqual(unexpected(problems), []);
  }),
);

test('settings: a narrow window lists the sections in a drop-down', () =>
  withApp({ seedDemo: true }, async ({ page, goto, screenshot, problems }) => {
    await page.setViewportSize({ width: 560, height: 760 });
    await openHome(page, goto);
    const dialog = await openSettings(page);
    assert.equal(await dialog.getByRole('tab').count(), 0);
    const section = dialog.getByLabel('Settings section');
    assert.deepEqual(await section.locator('optgroup').evaluateAll((groups) => groups.map((g) => g.label)), ['Quillmoor', 'Ada']);
    await section.selectOption('routines');
    await dialog.getByRole('heading', { name: 'Routines', level: 2 }).waitFor();
    await dialog.getByRole('region', { name: 'Heartbeat', exact: true }).waitFor();
    await screenshot('settings-narrow-dark');
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(unexpected(problems), []);
  }),
);
