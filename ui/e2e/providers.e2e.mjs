import assert from 'node:assert/strict';
import { expectNoSeriousA11yViolations, test, withApp } from './harness.mjs';

const settings = (page) => page.getByRole('dialog', { name: 'Settings' });
const OPENROUTER_KEY = `sk-or-v1-${'fedcba9876543210'.repeat(4)}`;
const ANTHROPIC_KEY = `sk-ant-api03-${'Ab3_'.repeat(10)}`;

for (const colorScheme of ['dark', 'light']) {
  test(`providers (${colorScheme}): a backup key checked before saving, OpenRouter for every agent and back`, () =>
    withApp({ seedDemo: true, colorScheme }, async ({ page, sim, goto, screenshot, problems }) => {
      await goto('/home/');
      await page.locator('.chat-main').waitFor({ timeout: 15_000 });
      await page.getByRole('navigation', { name: 'Quillmoors and groups' }).getByRole('button', { name: 'Settings' }).click();
      const dialog = settings(page);
      await dialog.getByRole('heading', { name: 'AI providers', level: 2 }).waitFor();
      await dialog.getByText('Running on your computer.').waitFor({ timeout: 10_000 });
      await dialog.getByRole('button', { name: 'Sign out of Claude' }).waitFor();
      await screenshot(`providers-${colorScheme}-tab`);
      await expectNoSeriousA11yViolations(page, `providers-${colorScheme}-tab`);

      // A key pasted with a line break inside is refused next to the field and never sent.
      const backup = dialog.getByRole('textbox', { name: 'Backup API key' });
      await backup.fill(`${ANTHROPIC_KEY.slice(0, 20)}\n${ANTHROPIC_KEY.slice(20)}`);
      await dialog.getByRole('button', { name: 'Save', exact: true }).click();
      await dialog.getByText('The key has a space or a line break inside it.', { exact: false }).waitFor();
      assert.equal((await sim.request('/secrets')).secrets.some((s) => s.key === 'ANTHROPIC_API_KEY'), false);
      await backup.fill(`  ${ANTHROPIC_KEY}  `);
      await dialog.getByRole('button', { name: 'Save', exact: true }).click();
      await dialog.getByText('Saved.', { exact: true }).waitFor();
      assert.equal((await sim.request('/secrets')).secrets.some((s) => s.key === 'ANTHROPIC_API_KEY'), true);

      // OpenRouter, collapsed at first: key, conversation model, then every agent switched over.
      await dialog.getByRole('button', { name: 'OpenRouter', exact: true }).click();
      await dialog.getByLabel('OpenRouter API key').fill(OPENROUTER_KEY);
      await dialog.getByRole('button', { name: 'Verify and save key' }).click();
      await dialog.getByText('OpenRouter key is saved.').waitFor({ timeout: 10_000 });
      await dialog.getByLabel('Search conversation models').fill('gemini 2.5 flash');
      await dialog.getByLabel('Conversation model', { exact: true }).selectOption('google/gemini-2.5-flash');
      await dialog.getByRole('button', { name: 'Use OpenRouter for all agents' }).click();
      await dialog.getByText('OpenRouter is selected.').waitFor({ timeout: 10_000 });
      await dialog.getByText('OpenRouter needs attention').or(dialog.getByText('Connected', { exact: true })).first().waitFor();
      assert.equal((await sim.request('/system/auth')).auth_mode, 'openrouter');
      await screenshot(`providers-${colorScheme}-openrouter`);
      await expectNoSeriousA11yViolations(page, `providers-${colorScheme}-openrouter`);

      await dialog.getByRole('button', { name: 'Restore previous provider' }).click();
      await dialog.getByText('Previous provider restored.').waitFor({ timeout: 10_000 });
      assert.equal((await sim.request('/system/auth')).auth_mode, 'subscription');
      const stored = JSON.stringify(await page.evaluate(() => ({ ...localStorage, ...sessionStorage })));
      assert.equal(stored.includes(OPENROUTER_KEY) || stored.includes(ANTHROPIC_KEY), false, 'no key is kept in the page');
      assert.deepEqual(problems, []);
    }),
  );
}
