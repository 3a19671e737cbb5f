import assert from 'node:assert/strict';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { expectNoSeriousA11yViolations, test, withApp } from './harness.mjs';

const sidebar = (page) => page.getByRole('navigation', { name: 'Quillmoors and groups' });
const settings = (page) => page.getByRole('dialog', { name: 'Settings' });

async function openTab(page, goto, agent, tab) {
  await goto('/home/');
  await sidebar(page).getByRole('button', { name: new RegExp(`^${agent}: `) }).waitFor({ timeout: 15_000 });
  await sidebar(page).getByRole('button', { name: 'Settings' }).click();
  const dialog = settings(page);
  await dialog.waitFor();
  await dialog.getByRole('tablist', { name: agent }).getByRole('tab', { name: tab }).click();
  await dialog.getByRole('heading', { name: tab, level: 2 }).waitFor();
  return dialog;
}

const agentRecord = async (sim, slug) => (await sim.request('/agents')).find((agent) => agent.slug === slug);

test('agent tabs: General renames and re-emojis Ada, both kept after a reload, and opens her workspace folder', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, shell, screenshot, problems }) => {
    const dialog = await openTab(page, goto, 'Ada', 'General');
    const name = dialog.getByLabel('Name');
    await name.fill('Ada Lovelace');
    await dialog.getByText('Unsaved changes — press Enter or Save appearance.').waitFor();
    await name.press('Enter');
    await dialog.getByText('Saved to agent.').waitFor();
    await sidebar(page).getByRole('button', { name: /^Ada Lovelace: / }).waitFor();

    // A new emoji is forged first; the look changes once the being is revealed.
    const avatar = sidebar(page).getByRole('button', { name: /^Ada Lovelace: / }).locator('.being-avatar');
    const before = await avatar.getAttribute('data-being');
    const palette = dialog.getByRole('radiogroup', { name: 'Emoji' });
    const choice = palette.getByRole('radio', { checked: false }).first();
    const emoji = await choice.getAttribute('aria-label');
    await choice.click();
    await dialog.locator('.forge-stage').waitFor();
    await dialog.getByRole('button', { name: 'Save appearance' }).click();
    await dialog.getByText('Saved to agent.').waitFor({ timeout: 15_000 });
    assert.notEqual(await avatar.getAttribute('data-being'), before, 'the sidebar shows the new being');
    const config = await sim.request('/agents/ada/config');
    assert.deepEqual([config.name, config.emoji], ['Ada Lovelace', emoji]);
    await screenshot('general-dark');
    await expectNoSeriousA11yViolations(page, 'General, dark');

    await dialog.getByRole('button', { name: 'Open workspace folder' }).click();
    const opened = shell.callsOf('openPath');
    assert.equal(opened.length, 1);
    assert.equal(opened[0].args.path, `${(await agentRecord(sim, 'ada')).directory}/workspace`);

    await page.reload();
    await sidebar(page).getByRole('button', { name: /^Ada Lovelace: / }).waitFor({ timeout: 15_000 });
    const after = sidebar(page).getByRole('button', { name: /^Ada Lovelace: / }).locator('.being-avatar');
    await page.waitForFunction((old) => {
      const found = [...document.querySelectorAll('nav .being-avatar')].map((node) => node.getAttribute('data-being'));
      return found.length > 0 && !found.includes('placeholder') && !found.every((key) => key === old);
    }, before);
    assert.notEqual(await after.getAttribute('data-being'), before);
    assert.deepEqual(problems, []);
  }),
);

test('agent tabs: the soul file edit is kept as a draft when settings close, then saved and found after a reload', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, problems }) => {
    let dialog = await openTab(page, goto, 'Ada', 'Personality');
    const text = dialog.getByLabel('Soul file content');
    await text.waitFor();
    const original = await text.inputValue();
    await text.fill(`${original}\n## Steering\n- Answer in British English.\n`);
    await dialog.getByText('Unsaved changes').waitFor();
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });

    dialog = await openTab(page, goto, 'Ada', 'Personality');
    await dialog.getByText('Unsaved changes').waitFor();
    await dialog.getByRole('button', { name: 'Save', exact: true }).click();
    await dialog.getByText('Saved to agent.').waitFor();
    const soul = await sim.request('/agents/ada/soul');
    assert.match(soul.content, /Answer in British English\./);

    await page.reload();
    dialog = await openTab(page, goto, 'Ada', 'Personality');
    assert.match(await dialog.getByLabel('Soul file content').inputValue(), /Answer in British English\./);
    assert.equal(await dialog.getByText('Unsaved changes').count(), 0);
    assert.deepEqual(problems, []);
  }),
);

test('agent tabs: Skills turns a packaged skill off, locks an own skill and approves a proposal', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, screenshot, problems }) => {
    const dialog = await openTab(page, goto, 'Ada', 'Skills');
    await dialog.getByText('Select a skill to view details.').waitFor();
    const packaged = dialog.locator('.skill-group').nth(1).getByRole('checkbox').first();
    const packagedLabel = await packaged.getAttribute('aria-label');
    await packaged.click();
    await page.waitForFunction(
      (label) => document.querySelector(`input[aria-label="${label}"]`)?.matches(':not(:checked):not(:disabled)'),
      packagedLabel,
    );

    await dialog.getByRole('button', { name: /^summarize Learned/ }).click();
    const card = dialog.getByRole('article', { name: 'Skill summarize' });
    await card.getByText('Keep summaries to five bullet points.', { exact: true }).waitFor();
    await card.getByRole('switch', { name: 'Lock' }).click();
    await dialog.getByRole('button', { name: /^summarize Learned Locked/ }).waitFor();

    await dialog.getByRole('button', { name: /^weekly-review Learned/ }).click();
    const review = dialog.getByRole('article', { name: 'Skill weekly-review' });
    await review.getByRole('region', { name: 'Proposed change' }).getByText('Mention the deadlines of the coming week first.').first().waitFor();
    await screenshot('skills-dark');
    await expectNoSeriousA11yViolations(page, 'Skills review card with a proposal, dark');
    await review.getByRole('button', { name: 'Approve' }).click();
    await dialog.getByRole('button', { name: /^weekly-review Learned/ }).filter({ hasNotText: 'Waiting for your OK' }).waitFor();

    const listing = await sim.request('/skills?agent=ada');
    const flat = listing.bundles.flatMap((bundle) => bundle.skills.map((skill) => ({ ...skill, label: `${skill.name} on` })));
    assert.equal(flat.find((skill) => skill.label === packagedLabel)?.active, false);
    assert.equal(listing.workspace.find((skill) => skill.name === 'summarize').locked, true);
    assert.equal(listing.workspace.find((skill) => skill.name === 'weekly-review').pending, null);
    assert.deepEqual(problems, []);
  }),
);

test('agent tabs: deleting Bruno with his files copied leaves Ada chosen, a toast, and the copy in the data folder (light theme)', () =>
  withApp({ seedDemo: true, colorScheme: 'light' }, async ({ page, goto, sim, shell, screenshot, problems }) => {
    const backups = join(sim.dataDir, 'backups');
    mkdirSync(backups);
    shell.dialogAnswer = backups;
    await goto('/home/');
    await sidebar(page).getByRole('button', { name: /^Bruno: / }).click();
    const dialog = await openTab(page, goto, 'Bruno', 'General');
    await screenshot('general-light');
    await dialog.getByRole('button', { name: 'Delete Bruno' }).click();
    const confirm = page.getByRole('dialog', { name: 'Delete Bruno?' });
    await confirm.getByRole('radio', { name: /Copy files somewhere else/ }).check();
    assert.equal(await confirm.getByRole('button', { name: 'Delete agent' }).isDisabled(), true, 'no folder chosen yet');
    await confirm.getByRole('button', { name: 'Choose folder…' }).click();
    await page.waitForFunction((path) => document.querySelector('input[aria-label="Destination folder"]')?.value === path, backups);
    assert.equal(shell.callsOf('openDialog')[0].args.title, 'Choose a backup folder for Bruno');
    await screenshot('delete-dialog-light');
    await expectNoSeriousA11yViolations(page, 'delete dialog, light');
    await confirm.getByRole('button', { name: 'Delete agent' }).click();
    await confirm.waitFor({ state: 'detached' });
    await page.getByRole('status').filter({ hasText: `Bruno was deleted. Its files were moved to ${backups}.` }).waitFor();
    await dialog.getByRole('tablist', { name: 'Ada' }).waitFor();
    await expectNoSeriousA11yViolations(page, 'toast after a deletion, light');
    await dialog.getByRole('tab', { name: 'Skills' }).click();
    await dialog.getByRole('button', { name: /^inbox-triage Learned/ }).click();
    await dialog.getByText('Changed outside Quillmoor while locked').waitFor();
    await screenshot('skills-light');
    await expectNoSeriousA11yViolations(page, 'Skills, a skill changed while locked, light');

    assert.equal(await sidebar(page).getByRole('button', { name: /^Bruno: / }).count(), 0);
    assert.ok(existsSync(join(backups, 'bruno')), 'the copy is in the chosen folder');
    const agents = await sim.request('/agents');
    assert.equal(JSON.stringify(agents).includes('"bruno"'), false, 'the service no longer lists Bruno');
    const stored = await page.evaluate(() => JSON.stringify(localStorage));
    assert.equal(stored.includes('bruno'), false, 'nothing of Bruno is left in the stored state');
    await page.reload();
    await sidebar(page).getByRole('button', { name: /^Ada: / }).waitFor({ timeout: 15_000 });
    assert.equal(await sidebar(page).getByRole('button', { name: /^Bruno: / }).count(), 0);
    assert.deepEqual(problems, []);
  }),
);

test('agent tabs: an API key saved, replaced and found after a reload by its name only; today’s usage under AI providers', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, screenshot, problems }) => {
    const secret = 'sk-test-4242-never-shown';
    await goto('/home/');
    await sidebar(page).getByRole('button', { name: /^Ada: / }).waitFor({ timeout: 15_000 });
    await sidebar(page).getByRole('button', { name: 'Settings' }).click();
    const dialog = settings(page);
    await dialog.getByRole('tab', { name: 'API keys' }).click();
    await dialog.getByText('No keys yet. Add one below, or add a search key from an agent’s Tools tab.').waitFor();

    await dialog.getByRole('button', { name: '+ Add API Key' }).click();
    const form = dialog.getByRole('region', { name: 'Add API Key' });
    await form.getByLabel('Name').fill('stripe key');
    await form.getByLabel('Key').fill(secret);
    await form.getByRole('button', { name: 'Save' }).click();
    await form.getByText('The name can use only letters, numbers, underscore, and dash. No spaces or other characters.').waitFor();
    await form.getByLabel('Name').fill('stripe_key');
    await form.getByRole('button', { name: 'Save' }).click();
    const card = dialog.getByRole('listitem', { name: 'stripe_key' });
    await card.getByText('•••••••• (set)').waitFor();
    await expectNoSeriousA11yViolations(page, 'API keys with one key, dark');

    await card.getByRole('button', { name: 'Replace' }).click();
    await card.getByLabel('Value of stripe_key').fill('sk-second');
    await card.getByRole('button', { name: 'Save' }).click();
    await card.getByText('Saved.').waitFor();
    await screenshot('keys-dark');

    await page.reload();
    await sidebar(page).getByRole('button', { name: 'Settings' }).click();
    await dialog.getByRole('tab', { name: 'API keys' }).click();
    await dialog.getByRole('listitem', { name: 'stripe_key' }).getByText('set', { exact: true }).waitFor();
    const shown = await page.content();
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage, ...sessionStorage }));
    for (const value of [secret, 'sk-second']) {
      assert.equal(shown.includes(value), false, 'the value is not on the page');
      assert.equal(stored.includes(value), false, 'the value is not kept in the browser');
    }
    assert.equal(JSON.stringify(await sim.request('/secrets')).includes('sk-'), false, 'the service never answers a value');

    await dialog.getByRole('listitem', { name: 'stripe_key' }).getByRole('button', { name: 'Delete' }).click();
    const confirm = page.getByRole('dialog', { name: 'Delete stripe_key?' });
    await confirm.getByText('This permanently removes the key. Any agent using it to call outside services loses this key.').waitFor();
    await confirm.getByRole('button', { name: 'Delete' }).click();
    await dialog.getByRole('listitem', { name: 'stripe_key' }).waitFor({ state: 'detached' });
    assert.deepEqual((await sim.request('/secrets')).secrets, []);

    await dialog.getByRole('tab', { name: 'AI providers' }).click();
    const usage = dialog.getByRole('region', { name: 'Usage & spend' });
    const tile = usage.getByRole('group', { name: 'Today (all agents)' });
    await tile.getByText(/ tokens$/).waitFor();
    await page.waitForFunction(() => !document.querySelector('.usage-tile-label')?.textContent?.includes('loading'));
    assert.match(await tile.textContent(), /^Today \(all agents\)Not reported \(ChatGPT plan\)[\d.,]+k? tokens$/);
    await usage.scrollIntoViewIfNeeded();
    await screenshot('usage-dark');
    assert.deepEqual(problems, []);
  }),
);
