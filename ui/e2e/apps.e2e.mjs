import assert from 'node:assert/strict';
import { expectNoSeriousA11yViolations, test, withApp } from './harness.mjs';

const settings = (page) => page.getByRole('dialog', { name: 'Settings' });

async function openApps(page, goto) {
  await goto('/home/');
  await page.locator('.chat-main').waitFor({ timeout: 15_000 });
  await page.getByRole('navigation', { name: 'Quillmoors and groups' }).getByRole('button', { name: 'Settings' }).click();
  await settings(page).getByRole('tab', { name: 'Connected apps' }).click();
  await settings(page).getByRole('heading', { name: 'Google', level: 3 }).waitFor();
  return settings(page);
}

async function bothThemes(page, screenshot, name, label) {
  await screenshot(`${name}-dark`);
  await expectNoSeriousA11yViolations(page, `${label}, dark`);
  await page.emulateMedia({ colorScheme: 'light' });
  await page.waitForTimeout(200);
  await screenshot(`${name}-light`);
  await expectNoSeriousA11yViolations(page, `${label}, light`);
  await page.emulateMedia({ colorScheme: 'dark' });
}

/** The last address the page asked the shell to open in the user's browser. */
function lastOpened(shell) {
  const calls = shell.callsOf('openUrl');
  assert.ok(calls.length > 0, 'nothing was opened in the browser');
  return calls.at(-1).args.url;
}

/** Another agent signs in to the same account straight through the stand-in, as the user did earlier. */
async function connectOtherAgent(sim, slug) {
  const { auth_url } = await sim.request(`/agents/${slug}/google/connect`, { method: 'POST' });
  const landed = (await fetch(auth_url.replace('127.0.0.1:9410', `127.0.0.1:${sim.port}`), { redirect: 'manual' })).headers.get('location');
  const page = await fetch(landed.replace('127.0.0.1:9410', `127.0.0.1:${sim.port}`));
  assert.equal(page.status, 200);
}

test('connected apps: Google is turned on, signed in through the browser, a service turned off, disconnected and connected again by pasting the address', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, shell, screenshot, problems }) => {
    const tab = await openApps(page, goto);
    const google = tab.getByRole('region', { name: 'Google' });
    await google.getByText('Turn this on to let this agent work in a Google account you connect.').waitFor();
    await google.getByRole('switch', { name: 'Let this agent use Google' }).click();
    await google.getByText('No Google account is connected to this agent.').waitFor();
    const { google: stored } = await sim.requestWhen('/agents/ada/config', (config) => config.google !== undefined, 'the Google settings');
    assert.deepEqual(stored, { enabled: true, services: ['gmail', 'calendar', 'drive', 'docs', 'sheets', 'slides'] });
    await bothThemes(page, screenshot, 'apps-not-connected', 'Connected apps, not connected');

    // The user's browser opens the sign-in address; the tab sees the sign-in end on its next look.
    await google.getByRole('button', { name: 'Connect Google' }).click();
    await google.getByText('Finish signing in in your browser.').waitFor();
    await screenshot('apps-google-signing-in-dark');
    await expectNoSeriousA11yViolations(page, 'Connected apps, Google sign-in in progress, dark');
    const browser = await page.context().newPage();
    await browser.goto(lastOpened(shell));
    await browser.getByRole('heading', { name: 'Signed in to Google' }).waitFor();
    await browser.close();
    await google.getByText('Connected as you@example.org').waitFor({ timeout: 6_000 });

    await google.getByRole('switch', { name: 'Drive' }).click();
    await google.getByText('Saved. The running agent was updated.').waitFor();
    assert.deepEqual((await sim.request('/agents/ada/config')).google.services, ['gmail', 'calendar', 'docs', 'sheets', 'slides']);
    assert.equal(await google.getByRole('switch', { name: 'Drive' }).isChecked(), false);
    await bothThemes(page, screenshot, 'apps-google-connected', 'Connected apps, Google connected');

    // Bruno uses the same account: the disconnect says so.
    await connectOtherAgent(sim, 'bruno');
    await google.getByRole('button', { name: 'Disconnect' }).click();
    const confirm = page.getByRole('dialog', { name: 'Disconnect Google' });
    await confirm.getByText('Disconnect Google from this agent? This agent loses access right away. Other agents keep theirs.').waitFor();
    await confirm.getByRole('button', { name: 'Yes, disconnect' }).click();
    await google.getByText('Disconnected. To remove Quillmoor’s access from your Google account completely, open Google’s Third-party connections page.').waitFor();
    await google.getByText('These agents still use this Google account: Bruno.').waitFor();
    await google.getByText('No Google account is connected to this agent.').waitFor();
    assert.equal((await sim.request('/agents/ada/google')).connected, false);
    await google.getByRole('button', { name: 'Open Third-party connections' }).click();
    assert.match(lastOpened(shell), /^https:\/\/myaccount\.google\.com\//);
    await bothThemes(page, screenshot, 'apps-google-disconnected', 'Connected apps, Google disconnected');

    // Signed in on another computer: the address that browser landed on is pasted, with the keyboard.
    await google.getByRole('button', { name: 'Connect Google' }).click();
    await google.getByText('Finish signing in in your browser.').waitFor();
    const address = lastOpened(shell).replace('127.0.0.1:9410', `127.0.0.1:${sim.port}`);
    const landed = (await fetch(address, { redirect: 'manual' })).headers.get('location');
    const field = google.getByLabel('Signed in on another computer? Paste the address of the page you landed on.');
    await field.fill('http://127.0.0.1:9410/?state=wrong&code=wrong');
    await field.press('Enter');
    await google.getByText('That address belongs to another sign-in. Use the page from the latest sign-in, or start over.').waitFor();
    await field.fill(landed);
    await field.press('Enter');
    await google.getByText('Connected as you@example.org').waitFor();
    // The earlier choice of services stays.
    assert.equal(await google.getByRole('switch', { name: 'Drive' }).isChecked(), false);
    assert.deepEqual(
      problems.filter((problem) => !problem.startsWith('422 for')),
      [],
    );
  }),
);

test('connected apps: Google says to start a stopped agent, and an installation without a Google app says so', () =>
  withApp({ seedDemo: true, simArgs: ['--no-google-app'] }, async ({ page, goto, sim, problems }) => {
    await sim.request('/agents/ada/stop', { method: 'POST' });
    const tab = await openApps(page, goto);
    const google = tab.getByRole('region', { name: 'Google' });
    await google.getByText('Start this agent to connect Google.').waitFor();
    await sim.request('/agents/ada/start', { method: 'POST' });
    await google.getByRole('button', { name: 'Check again' }).click();
    await google.getByRole('switch', { name: 'Let this agent use Google' }).click();
    await google.getByText('Google isn’t set up on this install yet.').waitFor();
    await expectNoSeriousA11yViolations(page, 'Connected apps, no Google app, dark');
    assert.deepEqual(
      problems.filter((problem) => !problem.startsWith('409 for')),
      [],
    );
  }),
);

test('connected apps: Teams ids are checked, the sign-in goes through Microsoft’s page and the connection is removed', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, shell, screenshot, problems }) => {
    const tab = await openApps(page, goto);
    const teams = tab.getByRole('region', { name: 'Microsoft Teams' });
    await teams.getByLabel('Directory (tenant) ID').fill('72f988bf-86f1-41af-91ab-2d7cd011db47');
    await teams.getByLabel('Application (client) ID').fill('my app');
    await teams.getByRole('button', { name: 'Connect Microsoft Teams' }).click();
    await teams.getByText('Enter the application (client) ID from the app registration’s overview, like 04b07795-8ddb-461a-bbee-02f9e1bf7b46.').waitFor();
    assert.equal((await sim.request('/agents/ada/teams')).pending, false);
    assert.equal(shell.callsOf('openUrl').length, 0);

    await teams.getByLabel('Application (client) ID').fill(' 04b07795-8ddb-461a-bbee-02f9e1bf7b46 ');
    await teams.getByRole('button', { name: 'Connect Microsoft Teams' }).click();
    await teams.getByText('Finish signing in to Microsoft in your browser on this computer.').waitFor();
    await expectNoSeriousA11yViolations(page, 'Connected apps, Teams sign-in in progress, dark');
    const address = lastOpened(shell);
    assert.ok(address.startsWith('https://login.microsoftonline.com/72f988bf-86f1-41af-91ab-2d7cd011db47/'), address);

    // The user's browser: Microsoft's sign-in page is stood in for by the stand-in's own, which sends
    // the browser on to the loopback redirect address.
    const browser = await page.context().newPage();
    await browser.route('https://login.microsoftonline.com/**', (route) => {
      const url = new URL(route.request().url());
      return route.fulfill({ status: 302, headers: { location: `http://127.0.0.1:9410/oauth/microsoft${url.pathname}${url.search}` } });
    });
    await browser.goto(address);
    await browser.getByRole('heading', { name: 'Signed in to Microsoft' }).waitFor();
    await browser.close();
    await teams.getByText('Connected as alex@contoso.example').waitFor({ timeout: 5_000 });
    await bothThemes(page, screenshot, 'apps-teams-connected', 'Connected apps, Teams connected');

    await teams.getByRole('button', { name: 'Disconnect Microsoft Teams' }).click();
    await teams.getByRole('button', { name: 'Connect Microsoft Teams' }).waitFor();
    assert.equal((await sim.request('/agents/ada/teams')).connected, false);
    assert.deepEqual(problems, []);
  }),
);
