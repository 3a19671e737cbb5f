import assert from 'node:assert/strict';
import { expectNoSeriousA11yViolations, test, withApp } from './harness.mjs';

const settings = (page) => page.getByRole('dialog', { name: 'Settings' });
const composer = (page) => page.getByRole('combobox', { name: /^Message / });

async function openChat(page, goto) {
  await goto('/home/');
  await page.locator('.chat-main').waitFor({ timeout: 15_000 });
  await page.locator('.chat-header').getByText('Idle').waitFor({ timeout: 15_000 });
}

async function openPermissions(page) {
  await page.getByRole('navigation', { name: 'Quillmoors and groups' }).getByRole('button', { name: 'Settings' }).click();
  await settings(page).getByRole('tab', { name: 'Permissions' }).click();
  await settings(page).getByRole('heading', { name: 'Permission mode', level: 3 }).waitFor();
}

test('permissions: a posture chosen in the chat header is the tab’s after a reload, and a card answered in the chat is in the approval history', () =>
  withApp({ seedDemo: true, speed: 0.3 }, async ({ page, goto, sim, screenshot, problems }) => {
    await openChat(page, goto);
    const header = page.locator('.chat-header');
    await header.getByRole('button', { name: 'Permission mode: Ask First' }).click();
    await header.getByRole('menu', { name: 'What Ada may do without asking' }).getByRole('menuitemradio', { name: /^Auto-edit/ }).click();
    await header.getByRole('button', { name: 'Permission mode: Auto-Edit' }).waitFor();
    assert.equal((await sim.request('/agents/ada/permission')).permission_mode, 'acceptEdits');

    // Full Permissions waits for its confirmation; Cancel goes back to the list and saves nothing.
    await header.getByRole('button', { name: 'Permission mode: Auto-Edit' }).click();
    await header.getByRole('menuitemradio', { name: /^Full Permissions/ }).click();
    await header.getByRole('dialog', { name: 'Give Ada full permissions?' }).waitFor();
    await screenshot('permissions-header-confirm-dark');
    await expectNoSeriousA11yViolations(page, 'the header’s Full Permissions confirmation');
    await header.getByRole('button', { name: 'Cancel' }).click();
    await page.keyboard.press('Escape');
    assert.equal((await sim.request('/agents/ada/permission')).permission_mode, 'acceptEdits');

    // Auto-edit still asks before a command: answer the card here.
    await composer(page).fill('This needs permission to run');
    await composer(page).press('Enter');
    const card = page.locator('.decision-card');
    await card.getByRole('button', { name: 'Allow once' }).click({ timeout: 15_000 });
    await card.waitFor({ state: 'detached', timeout: 10_000 });

    await page.reload();
    await openChat(page, goto);
    await openPermissions(page);
    const tab = settings(page);
    assert.equal(await tab.getByRole('radio', { name: /^Auto-edit/ }).isChecked(), true);
    const history = tab.getByRole('list', { name: 'Approval history' });
    const allowed = history.getByRole('listitem').filter({ hasText: 'rm -rf build/cache' });
    await allowed.waitFor();
    assert.match(await allowed.textContent(), /Bash.*Allowed once.*In the Quillmoor app/s);
    await history.getByRole('listitem').filter({ hasText: 'Mode changed: Ask first → Auto-edit' }).getByText('Changed in the Quillmoor app').waitFor();

    // "Answered by a person" keeps both; "Denied" has nothing yet.
    await tab.getByLabel('Show').selectOption('denied');
    await tab.getByText('Nothing yet. Each time this agent asks to use a tool, the answer appears here.').waitFor();
    await tab.getByLabel('Show').selectOption('all');
    await allowed.waitFor();
    await screenshot('permissions-tab-dark');
    await expectNoSeriousA11yViolations(page, 'Permissions, dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForTimeout(200);
    await screenshot('permissions-tab-light');
    await expectNoSeriousA11yViolations(page, 'Permissions, light');
    assert.deepEqual(problems, []);
  }),
);

test('permissions: a team member, agent-to-agent choices and tool rules are checked, saved and refused with a sentence', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, screenshot, problems }) => {
    await openChat(page, goto);
    await openPermissions(page);
    const tab = settings(page);
    const team = tab.getByRole('region', { name: 'Team' });
    await team.getByLabel('Name').fill('Sam');
    await team.getByLabel('Number or ID').fill('12345');
    await team.getByRole('button', { name: 'Add' }).click();
    await team.getByText('A WhatsApp number has 6 to 15 digits, with the country code.').waitFor();
    await team.getByLabel('Number or ID').fill('+49 (151) 234-5678');
    await team.getByRole('button', { name: 'Add' }).click();
    await team.getByText('WhatsApp +491512345678').waitFor();
    assert.equal(await team.getByLabel('Name').inputValue(), '');
    // The same key again names who already holds it and writes nothing.
    await team.getByLabel('Name').fill('Kim');
    await team.getByLabel('Number or ID').fill('491512345678');
    await team.getByRole('button', { name: 'Add' }).click();
    await team.getByText('Sam is already on the team').waitFor();
    assert.deepEqual((await sim.request('/agents/ada/config')).team, [{ name: 'Sam', keys: ['whatsapp:+491512345678'] }]);

    const rooms = tab.getByRole('region', { name: 'Agent-to-agent conversations' });
    await rooms.getByRole('switch', { name: 'Allow agent-to-agent conversations' }).check();
    await rooms.getByText('Saved. The running agent was updated.').waitFor();
    const other = rooms.getByRole('checkbox').first();
    const otherSlug = await other.getAttribute('aria-label');
    await other.check();
    await rooms.getByText('Saved. The running agent was updated.').waitFor();
    await rooms.getByText('Advanced limits').click();
    const concurrent = rooms.getByLabel('Max concurrent rooms');
    await concurrent.fill('0');
    await concurrent.press('Enter');
    assert.equal(await concurrent.inputValue(), '5');
    const chain = rooms.getByLabel('Max room chain');
    await chain.fill('0');
    await chain.press('Enter');
    await rooms.getByText('Saved. The running agent was updated.').waitFor();
    await rooms.getByText('(25 MB today)').waitFor();
    const interAgent = (await sim.request('/agents/ada/config')).inter_agent;
    assert.deepEqual(interAgent, { enabled: true, can_initiate_with: [`agent:${otherSlug}`], max_room_chain: 0 });

    await tab.getByText('Advanced: tool rules', { exact: true }).click();
    const rules = tab.getByRole('region', { name: 'Tool rules' });
    const allowed = rules.getByRole('textbox', { name: 'Always allowed' });
    await allowed.fill('Bash(git *');
    await allowed.press('Enter');
    await rules.getByText(/A rule is a tool name/).waitFor();
    await allowed.fill('Bash(git *)');
    await allowed.press('Enter');
    await allowed.fill('Bash(git *)');
    await allowed.press('Enter');
    await rules.getByRole('button', { name: 'Save' }).click();
    await rules.getByText('Saved. The running agent was updated.').waitFor();
    assert.deepEqual((await sim.request('/agents/ada/config')).claude.allowed_tools, ['Bash(git *)']);
    await screenshot('permissions-team-rules-dark');
    await expectNoSeriousA11yViolations(page, 'Permissions with the team, limits and tool rules open');
    assert.deepEqual(problems, []);
  }),
);
