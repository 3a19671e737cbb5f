import assert from 'node:assert/strict';
import { expectNoSeriousA11yViolations, test, withApp } from './harness.mjs';

const TAB = 'Appearance & updates';
const sidebar = (page) => page.getByRole('navigation', { name: 'Quillmoors and groups' });
const settings = (page) => page.getByRole('dialog', { name: 'Settings' });
const theme = (page) => page.evaluate(() => document.documentElement.getAttribute('data-theme'));

async function openHome(page, goto) {
  await goto('/home/');
  await page.locator('.chat-main').waitFor({ timeout: 15_000 });
  await sidebar(page).getByRole('button', { name: /^Ada: / }).waitFor({ timeout: 15_000 });
}

async function openSystemTab(page) {
  await sidebar(page).getByRole('button', { name: 'Settings' }).click();
  const dialog = settings(page);
  await dialog.getByRole('tab', { name: TAB }).click();
  await dialog.getByRole('heading', { name: TAB, level: 2 }).waitFor();
  return dialog;
}

/** A prepare refused because agents are busy answers 409; that is the only refusal these tests expect. */
const unexpected = (problems) => problems.filter((line) => !/^409 for .*\/system\/update\/prepare$/.test(line));

test('updates: a newer release is found, downloaded and prepared with progress; the shell refuses it, the job is cancelled and nothing changed', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, shell, screenshot, problems }) => {
    await sim.request('/_sim/update', {
      method: 'PUT',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ release: '0.5.0', download_seconds: 3, stage_seconds: 4 }),
    });
    await openHome(page, goto);
    const dialog = await openSystemTab(page);
    const panel = dialog.getByRole('region', { name: 'Quillmoor' });
    await panel.getByText('You’re up to date.').waitFor();
    await screenshot('system-up-to-date-dark');
    await expectNoSeriousA11yViolations(page, 'system-up-to-date-dark');

    await panel.getByRole('button', { name: 'Check for updates' }).click();
    await panel.getByText('Downloading Quillmoor 0.5.0…').waitFor();
    await panel.getByRole('progressbar', { name: 'Downloading the update' }).waitFor();
    await screenshot('system-downloading-dark');
    await expectNoSeriousA11yViolations(page, 'system-downloading-dark');
    const restart = panel.getByRole('button', { name: 'Restart to update' });
    await restart.waitFor({ timeout: 15_000 });
    await panel.locator('.update-badge', { hasText: 'Quillmoor 0.5.0 is ready.' }).waitFor();
    assert.equal(await panel.getByRole('link', { name: 'What’s new' }).getAttribute('href'), 'https://quillmoor.example/releases/0.5.0');
    await screenshot('system-ready-dark');
    await expectNoSeriousA11yViolations(page, 'system-ready-dark');

    await restart.click();
    await panel.getByText('Backing up your agents…').waitFor();
    await panel.getByRole('progressbar', { name: 'Backing up your agents' }).waitFor();
    assert.equal(await restart.getAttribute('aria-disabled'), 'true', 'no second start while the flow runs');
    await screenshot('system-backing-up-dark');
    await expectNoSeriousA11yViolations(page, 'system-backing-up-dark');

    await panel.getByText('Couldn’t start the update. Nothing was changed.').waitFor({ timeout: 20_000 });
    assert.deepEqual(
      shell.callsOf('install_update').map((call) => call.args),
      [{ version: '0.5.0' }],
    );
    const record = await sim.request('/system/update');
    assert.equal(record.job.state, 'cancelled', 'the refused hand-over cancels the job');
    assert.equal(record.installed, '0.4.32');
    assert.equal(await restart.getAttribute('aria-disabled'), null, 'a failed flow may start again');
    await screenshot('system-refused-dark');
    await expectNoSeriousA11yViolations(page, 'system-refused-dark');

    // The same moment in Day.
    await dialog.getByRole('radio', { name: 'Day' }).check();
    await screenshot('system-refused-light');
    await expectNoSeriousA11yViolations(page, 'system-refused-light');
    assert.deepEqual(unexpected(problems), []);
  }),
);

test('updates: the chat’s banner names a newer release; dismissed, it stays away after a reload until a newer one comes', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, screenshot, problems }) => {
    // An installation that cannot replace itself hears of the release but gets no download.
    await sim.request('/_sim/update', {
      method: 'PUT',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ release: '0.5.0', installable: false, installable_reason: 'not_replaceable' }),
    });
    await sim.request('/system/update/check', { method: 'POST' });
    await openHome(page, goto);
    const banner = page.locator('.update-banner');
    await banner.getByText('Quillmoor 0.5.0 is ready.').waitFor();
    await screenshot('banner-offer-dark');
    await expectNoSeriousA11yViolations(page, 'banner-offer-dark');

    await banner.getByRole('button', { name: 'Details' }).click();
    const dialog = settings(page);
    await dialog.getByRole('heading', { name: TAB, level: 2 }).waitFor();
    await dialog.getByText('Move Quillmoor to your Applications folder to update automatically.').waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    await banner.getByRole('button', { name: 'Dismiss' }).click();
    await banner.waitFor({ state: 'detached' });
    // The banner reads the status on mount; wait for that read and its drawing before looking.
    const read = page.waitForResponse((answer) => answer.url().endsWith('/system/update'), { timeout: 15_000 });
    await page.reload();
    await read;
    await sidebar(page).getByRole('button', { name: /^Ada: / }).waitFor({ timeout: 15_000 });
    await page.waitForTimeout(500);
    assert.equal(await banner.count(), 0, 'a dismissed 0.5.0 stays dismissed after a reload');

    await sim.request('/_sim/update', {
      method: 'PUT',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ release: '0.5.1' }),
    });
    await sim.request('/system/update/check', { method: 'POST' });
    await page.reload();
    await banner.getByText('Quillmoor 0.5.1 is ready.').waitFor({ timeout: 15_000 });
    assert.deepEqual(unexpected(problems), []);
  }),
);

test('updates: Restart to update in the banner asks first when agents are busy; Not now leaves everything as it was', () =>
  withApp({ seedDemo: true, colorScheme: 'light' }, async ({ page, goto, sim, screenshot, problems }) => {
    await sim.request('/_sim/update', {
      method: 'PUT',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ release: '0.5.0', download_seconds: 0.5, busy: ['ada', 'bruno'] }),
    });
    await sim.request('/system/update/check', { method: 'POST' });
    await sim.requestWhen('/system/update', (record) => record.download?.state === 'ready', 'a finished download');
    await openHome(page, goto);
    const banner = page.locator('.update-banner');
    const restart = banner.getByRole('button', { name: 'Restart to update' });
    await restart.waitFor();
    await screenshot('banner-ready-light');
    await expectNoSeriousA11yViolations(page, 'banner-ready-light');
    await restart.click();
    const confirm = page.getByRole('dialog', { name: 'Some agents are still working' });
    await confirm.getByText('Still working: Ada, Bruno. Restarting now stops what they’re doing. What you already sent them is kept.').waitFor();
    await screenshot('banner-confirm-light');
    await expectNoSeriousA11yViolations(page, 'banner-confirm-light');
    await confirm.getByRole('button', { name: 'Not now' }).click();
    await confirm.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Restart to update', 'the focus goes back to the button');
    assert.equal((await sim.request('/system/update')).job, null, 'no job was started');

    await banner.getByRole('button', { name: 'Later' }).click();
    await banner.waitFor({ state: 'detached' });
    assert.deepEqual(unexpected(problems), []);
  }),
);

test('updates: Day chosen in the System tab recolours the page and the window at once and is kept after a reload', () =>
  withApp({ seedDemo: true }, async ({ page, goto, shell, screenshot, problems }) => {
    await openHome(page, goto);
    assert.equal(await theme(page), 'vulcan');
    const dialog = await openSystemTab(page);
    const day = dialog.getByRole('radio', { name: 'Day' });
    // Keyboard only: the arrows move along the choices and choose at once.
    await dialog.getByRole('radio', { name: 'Match system' }).focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal(await day.isChecked(), true);
    assert.equal(await theme(page), 'light');
    assert.deepEqual(shell.callsOf('setTheme').at(-1)?.args, { theme: 'light' });
    assert.equal(await page.evaluate(() => localStorage.getItem('quillmoor.appearance')), 'day');
    await screenshot('system-day');
    await expectNoSeriousA11yViolations(page, 'system-day');

    await page.reload();
    await page.locator('.chat-main').waitFor({ timeout: 15_000 });
    assert.equal(await theme(page), 'light', 'the choice is kept');
    const again = await openSystemTab(page);
    assert.equal(await again.getByRole('radio', { name: 'Day' }).isChecked(), true);
    await again.getByRole('radio', { name: 'Vulcan' }).check();
    assert.equal(await theme(page), 'vulcan');
    await screenshot('system-vulcan');
    await expectNoSeriousA11yViolations(page, 'system-vulcan');
    assert.deepEqual(unexpected(problems), []);
  }),
);
