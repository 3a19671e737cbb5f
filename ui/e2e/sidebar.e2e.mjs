import assert from 'node:assert/strict';
import { test, withApp } from './harness.mjs';

const sidebar = (page) => page.getByRole('navigation', { name: 'Quillmoors and groups' });

/** The avatar buttons of the sidebar's agent rows, read as their accessible labels. */
const agentLabels = (page) => sidebar(page).locator('.sidebar-agents .sidebar-avatar').evaluateAll((nodes) => nodes.map((node) => node.getAttribute('aria-label')));
const agentIds = (page) => sidebar(page).locator('.sidebar-agents li').evaluateAll((nodes) => nodes.map((node) => node.dataset.agentId));
const avatarOf = (page, name) => sidebar(page).getByRole('button', { name: new RegExp(`^${name}: `) });

async function openHome(page, goto) {
  await goto('/home/');
  await page.locator('.chat-main').waitFor({ timeout: 15_000 });
  await avatarOf(page, 'Ada').waitFor({ timeout: 15_000 });
}

async function openNewMenu(page) {
  await sidebar(page).getByRole('button', { name: 'New agent or group' }).click();
  return page.getByRole('menu', { name: 'New' });
}

async function openNewAgentDialog(page) {
  await (await openNewMenu(page)).getByRole('menuitem', { name: 'New agent' }).click();
  const dialog = page.getByRole('dialog', { name: 'New agent' });
  await dialog.waitFor();
  return dialog;
}

test('sidebar: an agent made in the new-agent dialog forges and appears in the sidebar', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, screenshot, problems }) => {
    await openHome(page, goto);
    const dialog = await openNewAgentDialog(page);
    await dialog.getByLabel('Name').fill('  Research Bot 2! ');
    await dialog.getByRole('radio', { name: '📚' }).click();
    await dialog.getByText('research-bot-2').waitFor();
    await dialog.getByRole('button', { name: 'Create Agent' }).click();

    // The editing form gives way to the forge, which runs its phases and reveals the being.
    const stage = dialog.locator('.forge-stage');
    await stage.waitFor();
    assert.equal(await dialog.getByRole('button', { name: 'Create Agent' }).count(), 0, 'no buttons while forging');
    const phases = new Set();
    const deadline = Date.now() + 20_000;
    while (Date.now() < deadline) {
      const phase = await stage.getAttribute('data-phase');
      phases.add(phase);
      if (phase === 'revealed') break;
      await page.waitForTimeout(40);
    }
    assert.ok(phases.has('revealed'), `the forge reached its reveal (saw ${[...phases].join(', ')})`);
    assert.ok(phases.size >= 2, `the forge went through its phases (saw ${[...phases].join(', ')})`);
    await screenshot('sidebar-forge-revealed-dark');
    assert.equal(await dialog.getByRole('status').count(), 0, 'a started agent shows no warning');
    await dialog.getByRole('button', { name: 'Done' }).click();
    await dialog.waitFor({ state: 'detached' });

    // The new agent is in the sidebar, lit, and known to the service under its slug.
    const row = sidebar(page).locator('li[data-agent-id="research-bot-2"]');
    await row.waitFor();
    assert.equal(await row.locator('.sidebar-avatar').getAttribute('aria-current'), 'page');
    assert.match(await row.locator('.sidebar-agent-name').textContent(), /^Research Bot 2!$/);
    const rows = await sim.request('/agents');
    assert.ok(rows.some((agent) => agent.slug === 'research-bot-2' && agent.status === 'running'));
    assert.deepEqual(problems, []);
  }),
);

test('sidebar: a taken name brings the dialog back with the fields kept and the mapped message', () =>
  withApp({ seedDemo: true }, async ({ page, goto, problems }) => {
    await openHome(page, goto);
    const dialog = await openNewAgentDialog(page);
    await dialog.getByLabel('Name').fill('Ada');
    await dialog.getByRole('button', { name: 'Create Agent' }).click();
    const alert = dialog.getByRole('alert');
    await alert.waitFor({ timeout: 20_000 });
    assert.equal(await alert.textContent(), 'An agent named "ada" already exists. Choose a different name.');
    assert.equal(await dialog.getByLabel('Name').inputValue(), 'Ada', 'the name is kept');
    assert.equal(await dialog.getByRole('button', { name: 'Create Agent' }).isEnabled(), true);
    assert.equal((await agentIds(page)).filter((id) => id === 'ada').length, 1, 'no second Ada in the sidebar');
    // The refused creation is the only failed request.
    assert.deepEqual(
      problems.filter((problem) => !/^409 for .*\/agents$/.test(problem)),
      [],
    );
  }),
);

test('sidebar: dragging an agent to a new place keeps the order after a reload', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, problems }) => {
    await openHome(page, goto);
    assert.deepEqual(await agentIds(page), ['ada', 'bruno', 'cleo']);
    const source = await avatarOf(page, 'Cleo').boundingBox();
    const target = await avatarOf(page, 'Ada').boundingBox();
    await page.mouse.move(source.x + source.width / 2, source.y + source.height / 2);
    await page.mouse.down();
    // Up to the upper half of Ada's row, in steps, as a hand would.
    await page.mouse.move(source.x + source.width / 2, target.y + 4, { steps: 12 });
    await sidebar(page).locator('li.is-target-upper[data-agent-id="ada"]').waitFor();
    assert.equal(await sidebar(page).locator('li.is-dragging').getAttribute('data-agent-id'), 'cleo');
    await page.mouse.up();
    assert.deepEqual(await agentIds(page), ['cleo', 'ada', 'bruno']);
    // The drop does not select the dragged agent.
    assert.equal(await avatarOf(page, 'Cleo').getAttribute('aria-current'), null);

    // The service gets the order once moves have been quiet for a moment.
    const deadline = Date.now() + 5_000;
    let served = [];
    while (Date.now() < deadline) {
      served = (await sim.request('/agents')).map((agent) => agent.slug);
      if (served[0] === 'cleo') break;
      await page.waitForTimeout(100);
    }
    assert.deepEqual(served, ['cleo', 'ada', 'bruno']);

    await page.reload();
    await page.locator('.chat-main').waitFor({ timeout: 15_000 });
    await avatarOf(page, 'Cleo').waitFor({ timeout: 15_000 });
    assert.deepEqual(await agentIds(page), ['cleo', 'ada', 'bruno']);
    assert.deepEqual(problems, []);
  }),
);

test('sidebar: hiding an agent takes it out of the sidebar and tells the service', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, problems }) => {
    await openHome(page, goto);
    await avatarOf(page, 'Bruno').click({ button: 'right' });
    const menu = page.getByRole('menu', { name: 'Bruno actions' });
    await menu.getByRole('menuitem', { name: 'Hide from sidebar' }).click();
    await avatarOf(page, 'Bruno').waitFor({ state: 'detached' });
    assert.deepEqual(await agentIds(page), ['ada', 'cleo']);
    const deadline = Date.now() + 5_000;
    let bruno;
    while (Date.now() < deadline) {
      bruno = (await sim.request('/agents')).find((agent) => agent.slug === 'bruno');
      if (bruno.hidden) break;
      await page.waitForTimeout(100);
    }
    assert.equal(bruno.hidden, true);
    // Still hidden after the next roster polls.
    await page.waitForTimeout(3_500);
    assert.deepEqual(await agentIds(page), ['ada', 'cleo']);
    assert.deepEqual(problems, []);
  }),
);

test('sidebar: a group of two agents is created, grows, opens its room, and is deleted after confirming', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, screenshot, problems }) => {
    await openHome(page, goto);
    await (await openNewMenu(page)).getByRole('menuitem', { name: 'New group' }).click();
    const dialog = page.getByRole('dialog', { name: 'New group' });
    await dialog.getByLabel('Name').fill('  Garden crew ');
    await dialog.getByRole('checkbox', { name: /Bruno/ }).check();
    await dialog.getByRole('checkbox', { name: /Cleo/ }).check();
    await dialog.getByRole('button', { name: 'Create group' }).click();
    await dialog.waitFor({ state: 'detached', timeout: 10_000 });

    const group = sidebar(page).getByRole('button', { name: /^Open Garden crew\b/ });
    await group.waitFor();
    assert.equal(await group.getAttribute('aria-label'), null, 'named by what it shows');
    await sidebar(page).getByRole('button', { name: 'Open Garden crew 2 agents' }).waitFor();
    assert.equal(await group.getAttribute('title'), 'Garden crew: Bruno, Cleo');
    const stored = (await sim.request('/groups')).find((entry) => entry.name === 'Garden crew');
    assert.ok(stored, 'the service keeps the group');

    // Adding offers only the agent not yet in it, and the group grows to three.
    await group.click({ button: 'right' });
    await page.getByRole('menu', { name: 'Garden crew actions' }).getByRole('menuitem', { name: 'Add agents' }).click();
    const add = page.getByRole('dialog', { name: 'Add agents to Garden crew' });
    assert.deepEqual(await add.getByRole('checkbox').evaluateAll((boxes) => boxes.length), 1);
    await add.getByRole('checkbox', { name: /Ada/ }).check();
    await add.getByRole('button', { name: 'Add', exact: true }).click();
    await add.waitFor({ state: 'detached', timeout: 10_000 });
    await sidebar(page).getByRole('button', { name: 'Open Garden crew 3 agents' }).waitFor({ timeout: 10_000 });

    // The group opens its room in the main area.
    await group.click();
    assert.equal(await group.getAttribute('aria-current'), 'page');
    assert.equal(await sidebar(page).locator('.sidebar-error').count(), 0, 'the group has a room to open');
    // The main area shows the group's room, headed by the group's name, with the group composer.
    await page.locator('.room-header').getByRole('heading', { name: 'Garden crew' }).waitFor({ timeout: 10_000 });
    await page.getByRole('combobox', { name: 'Message Garden crew' }).waitFor();
    await screenshot('sidebar-group-open-dark');

    await group.click({ button: 'right' });
    await page.getByRole('menu', { name: 'Garden crew actions' }).getByRole('menuitem', { name: 'Delete' }).click();
    const confirm = page.getByRole('dialog', { name: 'Delete Garden crew?' });
    await confirm.waitFor();
    await confirm.getByRole('button', { name: 'Delete group' }).click();
    await group.waitFor({ state: 'detached', timeout: 10_000 });
    assert.equal((await sim.request('/groups')).some((entry) => entry.name === 'Garden crew'), false);
    // Its room was on screen: the main area goes back to the agent's chat.
    await page.locator('.room-header').waitFor({ state: 'detached', timeout: 10_000 });
    await page.getByRole('combobox', { name: /^Message Ada/ }).waitFor();
    assert.deepEqual(problems, []);
  }),
);

for (const colorScheme of ['dark', 'light']) {
  test(`sidebar: four agents and a group in the ${colorScheme} theme`, () =>
    withApp({ seedDemo: true, colorScheme }, async ({ page, goto, sim, screenshot }) => {
      await sim.request('/agents', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ slug: 'dot', name: 'Dot', emoji: '⚡' }),
      });
      await openHome(page, goto);
      await avatarOf(page, 'Dot').waitFor({ timeout: 10_000 });
      assert.equal((await agentLabels(page)).length, 4);
      await screenshot(`sidebar-four-agents-${colorScheme}`);
    }),
  );
}

/**
 * Records every change of an agent's sidebar label together with what the chat showed at that
 * moment (the message sent, a decision card), so a test reads the order of states the
 * user saw rather than racing the stream with its own reads.
 */
async function watchAgentLabel(page, agentId, sentText) {
  await page.evaluate(([id, text]) => {
    const log = [];
    const read = () => ({
      label: document.querySelector(`li[data-agent-id="${id}"] .sidebar-avatar`)?.getAttribute('aria-label') ?? null,
      sent: [...document.querySelectorAll('article.message.is-user')].some((article) => article.textContent.includes(text)),
      card: document.querySelector('.decision-card') !== null,
    });
    const note = () => {
      const now = read();
      const last = log.at(-1);
      if (!last || last.label !== now.label || last.sent !== now.sent || last.card !== now.card) log.push(now);
    };
    note();
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true });
    window.__labelLog = log;
  }, [agentId, sentText]);
  return () => page.evaluate(() => window.__labelLog);
}

test('sidebar: an agent at work reads "Working", and one asking for permission "Waiting on you", as soon as the chat shows it', () =>
  withApp({ seedDemo: true, speed: 0.5 }, async ({ page, goto, problems }) => {
    await openHome(page, goto);
    const composer = page.getByRole('combobox', { name: /^Message / });
    const log = await watchAgentLabel(page, 'ada', 'This needs permission to run');

    // The roster poll runs every 3 seconds; the states below come from the chat itself.
    await composer.fill('This needs permission to run');
    await composer.press('Enter');
    await page.locator('.decision-card').waitFor({ timeout: 15_000 });
    const asked = await log();
    const sent = asked.findIndex((entry) => entry.sent);
    const card = asked.findIndex((entry) => entry.card);
    assert.equal(asked[sent].label, 'Ada: Working', 'working from the moment the message shows');
    assert.equal(asked[card].label, 'Ada: Waiting on you', 'waiting from the moment the card shows');
    assert.deepEqual(
      asked.slice(sent, card).filter((entry) => entry.label !== 'Ada: Working'),
      [],
      'working all the way from the send to the question, the streamed reply included',
    );
    assert.equal(await sidebar(page).locator('li[data-agent-id="ada"] .sidebar-agent-status').textContent(), 'Waiting on you');

    await page.locator('.decision-card').getByRole('button', { name: 'Allow once' }).click();
    await page.locator('.decision-card').waitFor({ state: 'detached', timeout: 10_000 });
    await page.locator('article.message.is-assistant').last().getByRole('button', { name: 'Copy' }).waitFor({ timeout: 20_000 });
    await page.getByRole('button', { name: 'Ada: Idle' }).waitFor({ timeout: 10_000 });
    // The service's own flags come with the roster poll and may keep the question a moment longer.
    const after = (await log()).slice(card).map((entry) => entry.label);
    const steps = after.filter((label, i) => label !== after[i - 1]);
    assert.equal(steps.at(-1), 'Ada: Idle');
    assert.deepEqual(steps.filter((label) => !['Ada: Waiting on you', 'Ada: Working', 'Ada: Idle'].includes(label)), []);
    assert.deepEqual(problems, []);
  }),
);
