import assert from 'node:assert/strict';
import { expectNoSeriousA11yViolations, test, withApp } from './harness.mjs';

const TOKEN = '123456789:AAHexampleexampleexampleexample_xyz';

test('operator bot: bad ids are refused, a saved token starts the bot, and a test message goes out', () =>
  withApp({ seedDemo: true, speed: 1 }, async ({ page, goto, sim, screenshot, problems }) => {
    await goto('/home/');
    await page.locator('.chat-main').waitFor({ timeout: 15_000 });
    await page.getByRole('navigation', { name: 'Quillmoors and groups' }).getByRole('button', { name: 'Settings' }).click();
    const tab = page.getByRole('dialog', { name: 'Settings' });
    await tab.getByRole('tab', { name: 'Operator bot' }).click();
    const ids = tab.getByLabel('Telegram user IDs');
    await ids.fill('111, @sam');
    await tab.getByRole('button', { name: 'Save', exact: true }).click();
    await tab.getByText('"@sam" isn\'t a Telegram user ID — they\'re digits only.').waitFor();
    assert.deepEqual((await sim.request('/operator-bot')).user_ids, []);

    await ids.fill('111, 222 111');
    await tab.getByLabel('Bot token (not set)').fill(TOKEN);
    await tab.getByRole('button', { name: 'Save', exact: true }).click();
    await tab.getByLabel('Bot token (set — leave empty to keep it)').waitFor();
    assert.equal(await tab.getByLabel('Bot token (set — leave empty to keep it)').inputValue(), '');
    assert.equal(await ids.inputValue(), '111, 222');
    await tab.getByText('Stopped').waitFor();
    // The bot connects a moment later; the tab looks again until it runs.
    await tab.getByText('Running').waitFor({ timeout: 8_000 });
    await tab.getByRole('button', { name: 'Send test message' }).click();
    await tab.getByText('Test message sent to everyone — check Telegram.').waitFor();
    assert.equal(await page.evaluate((token) => JSON.stringify(localStorage).includes(token), TOKEN), false);
    await screenshot('operator-bot-dark');
    await expectNoSeriousA11yViolations(page, 'Operator bot, dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForTimeout(200);
    await screenshot('operator-bot-light');
    await expectNoSeriousA11yViolations(page, 'Operator bot, light');
    assert.deepEqual(problems, []);
  }),
);
