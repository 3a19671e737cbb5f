import assert from 'node:assert/strict';
import { expectNoSeriousA11yViolations, test, withApp } from './harness.mjs';

const settings = (page) => page.getByRole('dialog', { name: 'Settings' });

async function openTools(page, goto) {
  await goto('/home/');
  await page.locator('.chat-main').waitFor({ timeout: 15_000 });
  await page.getByRole('navigation', { name: 'Quillmoors and groups' }).getByRole('button', { name: 'Settings' }).click();
  await settings(page).getByRole('tab', { name: 'Tools' }).click();
  await settings(page).getByRole('heading', { name: 'Web access', level: 3 }).waitFor();
  return settings(page);
}

test('tools: a new search key is added and moved to the top, and the service tries keys in that order', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, screenshot, problems }) => {
    const tab = await openTools(page, goto);
    const web = tab.getByRole('region', { name: 'Web access' });
    await web.getByRole('button', { name: '+ Add search key' }).click();
    const form = web.getByRole('form', { name: 'Add search key' });
    await form.getByLabel('Name').fill('brave main');
    await form.getByLabel('Key').fill('sk-test-value');
    await form.getByRole('button', { name: 'Save' }).click();
    await form.getByText('The name can use only letters, numbers, underscore, and dash. No spaces or other characters.').waitFor();
    await form.getByLabel('Name').fill('brave_main');
    await form.getByRole('button', { name: 'Save' }).click();
    await form.waitFor({ state: 'detached' });
    const keys = web.getByRole('list', { name: 'Search keys' });
    await keys.getByText('brave_main').waitFor();
    await keys.getByRole('button', { name: 'Move brave_main up' }).click();
    await web.getByText('Saved. The running agent was updated.').waitFor();
    await keys.getByRole('button', { name: 'Move brave_main up' }).click();
    await web.getByText('Saved. The running agent was updated.').waitFor();
    const order = (await sim.request('/agents/ada/web-search')).key_order;
    assert.equal(order[0], 'brave_main');
    assert.equal(await keys.getByRole('listitem').first().locator('code').textContent(), 'brave_main');
    // The value is never shown again nor kept in the page's storage.
    assert.equal(await page.evaluate(() => JSON.stringify(localStorage).includes('sk-test-value')), false);
    assert.equal(await web.locator('input[type="password"]').count(), 0);
    await screenshot('tools-web-dark');
    await expectNoSeriousA11yViolations(page, 'Tools, dark');
    assert.deepEqual(problems, []);
  }),
);

test('tools: allowing a browser domain installs the runtime with its progress shown, then a login is captured', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, screenshot, problems }) => {
    const tab = await openTools(page, goto);
    const browser = tab.getByRole('region', { name: 'Browser' });
    await browser.getByRole('switch', { name: 'Enable browser' }).check();
    await browser.getByText('Add a domain to let the agent browse it.').waitFor();
    const domain = browser.getByLabel('Domain to allow');
    for (const refused of ['localhost', '192.168.1.10', 'intranet', 'example.com:70000']) {
      await domain.fill(refused);
      await browser.getByText('Enter a domain like example.com.').waitFor();
      assert.equal(await browser.getByRole('button', { name: 'Add', exact: true }).isDisabled(), true, refused);
    }
    await domain.fill('HTTPS://Docs.Example.com/guide?x=1');
    await domain.press('Enter');
    await browser.getByText('Installing browser… this downloads ~700 MB the first time.').waitFor();
    await screenshot('tools-browser-installing-dark');
    await browser.getByText('Browser ready. The agent can browse the domains below.').waitFor({ timeout: 15_000 });
    const stored = (await sim.request('/agents/ada/config')).browser;
    assert.deepEqual([stored.enabled, stored.allowed_origins], [true, ['HTTPS://Docs.Example.com/guide?x=1']]);

    await browser.getByLabel('Domain to sign in to').selectOption('HTTPS://Docs.Example.com/guide?x=1');
    await browser.getByRole('button', { name: 'Capture login' }).click();
    await browser.getByText(/A browser window opened — sign in to/).waitFor();
    await browser.getByRole('button', { name: 'Save', exact: true }).click();
    await browser.getByText('Login saved. The agent can now act on this site while signed in.').waitFor({ timeout: 10_000 });
    await browser.getByRole('list', { name: 'Signed-in logins' }).getByText('captured just now').waitFor();
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForTimeout(200);
    await screenshot('tools-browser-light');
    await expectNoSeriousA11yViolations(page, 'Tools with the browser installed, light');
    assert.deepEqual(problems, []);
  }),
);
