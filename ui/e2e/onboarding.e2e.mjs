import assert from 'node:assert/strict';
import { expectNoSeriousA11yViolations, test, withApp } from './harness.mjs';

const OPENROUTER_KEY = `sk-or-v1-${'0123456789abcdef'.repeat(4)}`;

async function welcomeToProviders(page) {
  await page.getByRole('heading', { name: 'Welcome to Quillmoor' }).waitFor({ timeout: 15_000 });
  await page.getByRole('button', { name: 'Get Started' }).click();
  await page.getByRole('heading', { name: 'Connect a model provider' }).waitFor();
}

/** A screenshot of the state and axe over it. */
async function look(page, screenshot, name) {
  await screenshot(name);
  await expectNoSeriousA11yViolations(page, name);
}

/** Step 3 to the chat: names the agent, forges it, and opens the chat where it greets the user. */
async function createAndMeet(page, screenshot, prefix) {
  const shoot = (name) => look(page, screenshot, name);
  await page.getByRole('heading', { name: 'Create your first agent' }).waitFor({ timeout: 15_000 });
  await page.getByLabel('Name').fill('Juniper Vale');
  await shoot(`${prefix}-3-create`);
  await page.getByRole('button', { name: 'Create Agent' }).click();
  await page.getByRole('heading', { name: 'Juniper Vale is ready' }).waitFor({ timeout: 20_000 });
  assert.equal(await page.getByText('Agent created but couldn’t start').count(), 0);
  await shoot(`${prefix}-4-ready`);
  await page.getByRole('button', { name: 'Open Chat' }).click();
  await page.locator('[data-gate-state="chat"]').waitFor({ timeout: 15_000 });
  await page.getByText('Hi, I’m Juniper Vale — it’s good to meet you!').waitFor({ timeout: 20_000 });
  await shoot(`${prefix}-5-greeting`);
}

for (const colorScheme of ['dark', 'light']) {
  test(`onboarding (${colorScheme}): a new user installs Claude Code, signs in after a failed try, and meets the first agent`, () =>
    withApp({ simArgs: ['--fresh-user', '--claude-install', 'fail-once', '--claude-sign-in', 'fail-once'], colorScheme }, async ({ page, shell, sim, goto, screenshot, problems }) => {
      const prefix = `onboarding-${colorScheme}`;
      const shoot = (name) => look(page, screenshot, name);
      await goto('/home/');
      await page.getByRole('heading', { name: 'Welcome to Quillmoor' }).waitFor({ timeout: 15_000 });
      await shoot(`${prefix}-1-welcome`);
      await welcomeToProviders(page);

      // Claude Code is missing: the first install fails and the manual command is offered.
      await page.getByRole('heading', { name: 'Connect your model' }).waitFor();
      assert.equal(await page.getByText('Automatic install didn\'t complete.', { exact: false }).count(), 0);
      await page.getByRole('button', { name: 'Install Claude Code' }).click();
      await page.getByText('Installing Claude Code… this can take up to a minute').waitFor();
      await page.getByText('Automatic install didn\'t complete.', { exact: false }).waitFor({ timeout: 15_000 });
      assert.match(await page.locator('.onboarding-command code').textContent(), /npm install -g/);
      await shoot(`${prefix}-2-install-failed`);
      await page.getByRole('button', { name: 'Install Claude Code' }).click();
      await page.getByRole('heading', { name: 'Sign in to Claude' }).waitFor({ timeout: 15_000 });
      await page.getByText('Not signed in').waitFor();

      // The first sign-in fails with the service's text; the second works.
      await page.getByRole('button', { name: 'Sign in with Claude' }).click();
      await page.getByText('Waiting for browser login… (up to 2 min)').waitFor();
      await page.getByRole('dialog', { name: 'Sign in to Claude' }).waitFor();
      await shoot(`${prefix}-2-signing-in`);
      await page.getByRole('button', { name: 'Sign in with Claude' }).waitFor({ timeout: 20_000 });
      const failure = await page.locator('.onboarding-account .error-box').textContent();
      assert.ok(failure && failure.length > 0, 'the failed sign-in says why');
      await page.getByRole('button', { name: 'Close' }).click();
      await page.getByRole('button', { name: 'Sign in with Claude' }).click();
      await page.getByText('Signed in', { exact: true }).waitFor({ timeout: 20_000 });
      await page.getByText('you@example.org').waitFor();
      assert.ok(shell.callsOf('openUrl').length >= 1, 'the sign-in address was opened in the browser');
      await shoot(`${prefix}-2-signed-in`);
      await page.getByRole('button', { name: 'Continue' }).click();

      await createAndMeet(page, screenshot, prefix);
      const agents = await sim.request('/agents');
      assert.deepEqual(agents.map((agent) => agent.slug), ['juniper-vale']);
      assert.deepEqual(problems, []);
    }),
  );
}

test('onboarding: OpenRouter instead of the subscription, with a bad key refused first', () =>
  withApp({ simArgs: ['--fresh-user'] }, async ({ page, sim, goto, screenshot }) => {
    await goto('/home/');
    await welcomeToProviders(page);
    await page.getByRole('button', { name: 'Install Claude Code' }).click();
    await page.getByRole('button', { name: 'OpenRouter', pressed: false }).click({ timeout: 15_000 });
    await page.getByRole('heading', { name: 'Connect OpenRouter' }).waitFor();

    const field = page.getByLabel('OpenRouter API key');
    await field.fill('sk-ant-not-an-openrouter-key-at-all');
    await page.getByRole('button', { name: 'Verify and save key' }).click();
    await page.getByText('those start with sk-or-', { exact: false }).waitFor();
    await look(page, screenshot, 'onboarding-openrouter-bad-key');
    const { secrets } = await sim.request('/secrets');
    assert.equal(secrets.some((secret) => secret.key === 'OPENROUTER_API_KEY'), false, 'a refused key is never saved');

    await field.fill(` ${OPENROUTER_KEY} `);
    await page.getByRole('button', { name: 'Verify and save key' }).click();
    await page.getByText('OpenRouter key is saved.').waitFor({ timeout: 10_000 });
    await page.getByLabel('Search conversation models').fill('sonnet 4.5');
    await page.getByLabel('Conversation model', { exact: true }).selectOption('anthropic/claude-sonnet-4.5');
    await look(page, screenshot, 'onboarding-openrouter-models');
    await page.getByRole('button', { name: 'Use OpenRouter for all agents' }).click();
    await page.getByRole('heading', { name: 'Create your first agent' }).waitFor({ timeout: 15_000 });
    const state = await sim.request('/system/auth');
    assert.equal(state.auth_mode, 'openrouter');
    const stored = JSON.stringify(await page.evaluate(() => ({ ...localStorage })));
    assert.equal(stored.includes(OPENROUTER_KEY), false, 'the key is kept nowhere in the page');
  }),
);

test('onboarding: the provider check that cannot reach the service offers Retry', () =>
  withApp({ simArgs: ['--fresh-user'] }, async ({ page, sim, goto, screenshot }) => {
    await goto('/home/');
    await page.getByRole('heading', { name: 'Welcome to Quillmoor' }).waitFor({ timeout: 15_000 });
    await sim.pause();
    await page.getByRole('button', { name: 'Get Started' }).click();
    await page.getByText('Could not reach the Quillmoor daemon. Make sure tolved is running.').waitFor({ timeout: 20_000 });
    await look(page, screenshot, 'onboarding-check-failed');
    await sim.resume();
    await page.getByRole('button', { name: 'Retry' }).click();
    await page.getByRole('button', { name: 'Install Claude Code' }).waitFor({ timeout: 20_000 });
  }),
);

test('onboarding: the whole first run by keyboard alone, each step’s main action taking the focus', () =>
  withApp({ simArgs: ['--fresh-user'] }, async ({ page, sim, goto }) => {
    const pressWhenFocused = async (label) => {
      await page
        .waitForFunction((text) => document.activeElement?.textContent?.trim() === text, label, { timeout: 20_000 })
        .catch(async (error) => {
          const holder = await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 200));
          throw new Error(`${label} never had the focus; ${holder} has it (${error.message})`);
        });
      await page.keyboard.press('Enter');
    };
    await goto('/home/');
    await page.getByRole('heading', { name: 'Welcome to Quillmoor' }).waitFor({ timeout: 15_000 });
    await pressWhenFocused('Get Started');
    await pressWhenFocused('Install Claude Code');
    await pressWhenFocused('Sign in with Claude');
    // The sign-in dialog holds the focus while it waits, then hands it on.
    await page.getByRole('dialog', { name: 'Sign in to Claude' }).waitFor();
    await pressWhenFocused('Continue');
    await page.getByRole('heading', { name: 'Create your first agent' }).waitFor();
    assert.equal(await page.getByLabel('Name', { exact: true }).evaluate((field) => field === document.activeElement), true, 'the name field has the focus');
    await page.keyboard.type('Moss');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Moss is ready' }).waitFor({ timeout: 20_000 });
    await pressWhenFocused('Open Chat');
    await page.getByText('Hi, I’m Moss — it’s good to meet you!').waitFor({ timeout: 20_000 });
    assert.deepEqual((await sim.request('/agents')).map((agent) => agent.slug), ['moss']);
  }),
);
