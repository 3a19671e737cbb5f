import assert from 'node:assert/strict';
import { test, withApp } from './harness.mjs';

const composer = (page) => page.getByRole('combobox', { name: /^Message / });

async function openChat(page, goto) {
  await goto('/home/');
  await page.locator('.chat-main').waitFor({ timeout: 15_000 });
  await page.locator('.chat-header').getByText('Idle').waitFor({ timeout: 15_000 });
}

async function send(page, text) {
  const box = composer(page);
  await box.fill(text);
  await box.press('Enter');
}

const lastReply = (page) => page.locator('article.message.is-assistant').last();

test('chat: a streamed reply renders as Markdown and a table streamed in pieces ends up as a table', () =>
  withApp({ seedDemo: true, speed: 0.3 }, async ({ page, goto, screenshot, problems }) => {
    await openChat(page, goto);
    await send(page, 'Please show me a table');
    await page.locator('article.message.is-user').last().getByText('Please show me a table').waitFor();
    const reply = lastReply(page);
    await reply.locator('table').waitFor({ timeout: 15_000 });
    await reply.getByRole('button', { name: 'Copy' }).waitFor({ timeout: 15_000 });
    const rows = await reply.locator('table tr').count();
    assert.ok(rows >= 3, `the table has its header and rows (${rows})`);
    assert.equal(await reply.locator('text=/^\\|/').count(), 0, 'no raw pipe rows are left as text');
    await screenshot('chat-table-dark');
    assert.deepEqual(problems, []);
  }),
);

test('chat: a turn with tool calls shows a work group whose label turns from the live to the past form', () =>
  withApp({ seedDemo: true, speed: 0.5 }, async ({ page, goto, problems }) => {
    await openChat(page, goto);
    await send(page, 'Use your tools please');
    await page.waitForFunction(() => document.querySelector('.work-group[data-status="running"]') !== null, null, { timeout: 15_000 });
    const live = await page.locator('.work-group[data-status="running"] .work-group-title').first().textContent();
    assert.match(live, /ing\b/, `the running group speaks in the live form: ${live}`);
    await lastReply(page).getByRole('button', { name: 'Copy' }).waitFor({ timeout: 20_000 });
    assert.equal(await page.locator('.work-group[data-status="running"]').count(), 0, 'no group is left running');
    const past = await lastReply(page).locator('.work-group-title').allTextContents();
    assert.ok(past.length >= 1);
    assert.ok(past.every((title) => !/\b\w+ing\b/.test(title.replace(/Searched the web|searched the web/g, ''))), `finished groups speak in the past form: ${past}`);
    await lastReply(page).locator('.work-group-head').first().click();
    await lastReply(page).locator('.work-call').first().waitFor();
    assert.deepEqual(problems, []);
  }),
);

test('chat: a permission card answered "allow" lets the turn go on and the card disappears', () =>
  withApp({ seedDemo: true, speed: 0.3 }, async ({ page, goto, screenshot, problems }) => {
    await openChat(page, goto);
    await send(page, 'This needs permission to run');
    const card = page.locator('.decision-card');
    await card.waitFor({ timeout: 15_000 });
    assert.match(await card.textContent(), /Needs you.*Changes files or runs code.*wants to run Bash/s);
    await screenshot('chat-permission-dark');
    await card.getByRole('button', { name: 'Allow once' }).click();
    await card.waitFor({ state: 'detached', timeout: 10_000 });
    await lastReply(page).getByRole('button', { name: 'Copy' }).waitFor({ timeout: 15_000 });
    assert.deepEqual(problems, []);
  }),
);

test('chat: Stop restores the text to the composer', () =>
  withApp({ seedDemo: true, speed: 1 }, async ({ page, goto }) => {
    await openChat(page, goto);
    const text = 'Tell me a long story';
    await send(page, text);
    await page.locator('.composer-stop').waitFor({ timeout: 10_000 });
    await lastReply(page).locator('.message-text').first().waitFor({ timeout: 15_000 });
    await page.locator('.composer-stop').click();
    await page.getByText('Generation stopped — message restored to input.').waitFor({ timeout: 10_000 });
    assert.equal(await composer(page).inputValue(), text);
    assert.equal(await page.locator('.composer-stop').count(), 0, 'the stop button goes once the turn is stopped');
  }),
);

test('chat: a message written while the agent works is shown as a steer and marked taken or left', () =>
  withApp({ seedDemo: true, speed: 1 }, async ({ page, goto, screenshot }) => {
    await openChat(page, goto);
    await send(page, 'Write something long');
    await lastReply(page).locator('.message-text').first().waitFor({ timeout: 15_000 });
    assert.match(await page.locator('.composer-hint').textContent(), /the agent reads this at its next step/);
    await send(page, 'Also mention the weather');
    const steer = page.locator('article.message.is-user', { hasText: 'Also mention the weather' }).locator('.steer-state');
    await steer.waitFor({ timeout: 10_000 });
    await page.waitForFunction(
      () => /Read while working|Will answer next/.test(document.querySelector('.steer-state')?.textContent ?? ''),
      null,
      { timeout: 30_000 },
    );
    await screenshot('chat-steer-dark');
  }),
);

test('chat: /new starts a fresh chat', () =>
  withApp({ seedDemo: true }, async ({ page, goto }) => {
    await openChat(page, goto);
    await send(page, 'Hello there');
    await lastReply(page).getByRole('button', { name: 'Copy' }).waitFor({ timeout: 15_000 });
    const box = composer(page);
    await box.fill('/ne');
    await page.getByRole('listbox', { name: 'Commands' }).getByText('/new').waitFor();
    await box.press('Enter');
    await page.getByRole('heading', { name: 'What should Ada work on?' }).waitFor({ timeout: 10_000 });
    assert.equal(await page.locator('article.message').count(), 0);
    assert.equal(await box.inputValue(), '');
  }),
);

test('chat: a reload keeps the draft and the last messages', () =>
  withApp({ seedDemo: true }, async ({ page, goto }) => {
    await openChat(page, goto);
    await send(page, 'Remember this message');
    await lastReply(page).getByRole('button', { name: 'Copy' }).waitFor({ timeout: 15_000 });
    await composer(page).fill('A draft I have not sent');
    await page.waitForTimeout(600);
    await page.reload();
    await page.locator('.chat-main').waitFor({ timeout: 15_000 });
    await page.locator('article.message.is-user', { hasText: 'Remember this message' }).waitFor({ timeout: 10_000 });
    await page.waitForFunction(
      () => document.querySelector('textarea.composer-input')?.value === 'A draft I have not sent',
      null,
      { timeout: 10_000 },
    );
  }),
);

for (const colorScheme of ['dark', 'light']) {
  test(`chat: a rich reply in the ${colorScheme} theme`, () =>
    withApp({ seedDemo: true, colorScheme }, async ({ page, goto, screenshot, problems }) => {
      await openChat(page, goto);
      await send(page, 'showcase');
      await lastReply(page).getByRole('button', { name: 'Copy' }).waitFor({ timeout: 20_000 });
      // The reply to the second message is the one after those there now: the showcase's own Copy
      // would answer a wait on the last reply before the new one is in the list.
      const replies = await page.locator('article.message.is-assistant:not(.is-placeholder)').count();
      await composer(page).fill('```bash\nnpm install \\\n  --save react\n```');
      await composer(page).press('Enter');
      await page
        .locator('article.message.is-assistant:not(.is-placeholder)')
        .nth(replies)
        .getByRole('button', { name: 'Copy' })
        .waitFor({ timeout: 20_000 });
      await page.waitForFunction(() => {
        const list = document.querySelector('.message-list');
        return list && list.scrollHeight - list.scrollTop - list.clientHeight < 2;
      }, null, { timeout: 5_000 });
      await screenshot(`chat-showcase-${colorScheme}`);
      await page.locator('article.message.is-assistant').nth(-2).locator('.message-head').evaluate((head) => head.scrollIntoView());
      await page.locator('.work-group-head').first().click();
      await screenshot(`chat-showcase-top-${colorScheme}`);
      assert.deepEqual(problems, []);
    }),
  );
}

test('chat: stopping the agent shows its start-up card, and Re-enable brings the chat back', () =>
  withApp({ seedDemo: true, colorScheme: 'light', speed: 1 }, async ({ page, goto, screenshot, problems }) => {
    await openChat(page, goto);
    // The header's Stop shows while the agent works.
    assert.equal(await page.getByRole('button', { name: 'Stop Ada' }).count(), 0);
    await send(page, 'Tell me a long story');
    await page.locator('.chat-header').getByRole('button', { name: 'Stop Ada' }).click();
    const dialog = page.getByRole('dialog', { name: 'Stop Ada?' });
    await dialog.getByRole('button', { name: 'Stop agent' }).click();
    await page.getByRole('heading', { name: 'Stopped by you' }).waitFor({ timeout: 10_000 });
    await screenshot('chat-stopped-light');
    await page.getByRole('button', { name: 'Re-enable' }).click();
    await page.getByRole('heading', { name: 'Stopped by you' }).waitFor({ state: 'detached', timeout: 15_000 });
    await page.locator('article.message.is-user').filter({ hasText: 'Tell me a long story' }).waitFor();
    // The composer comes back once the re-enabled agent's socket has connected again.
    await composer(page).and(page.locator(':enabled')).waitFor({ timeout: 15_000 });
    assert.equal(await composer(page).isEnabled(), true);
    assert.deepEqual(problems, []);
  }),
);

test('chat: a permission card in the light theme', () =>
  withApp({ seedDemo: true, colorScheme: 'light', speed: 0.3 }, async ({ page, goto, screenshot }) => {
    await openChat(page, goto);
    await send(page, 'permission please');
    await page.locator('.decision-card').waitFor({ timeout: 15_000 });
    await page.locator('.decision-card').getByRole('button', { name: 'Show details' }).click();
    await screenshot('chat-permission-light');
    await page.locator('.decision-card').getByRole('button', { name: 'Deny' }).click();
    await page.locator('.decision-card').waitFor({ state: 'detached', timeout: 10_000 });
  }),
);

test('chat: a chart block draws an inline chart', () =>
  withApp({ seedDemo: true }, async ({ page, goto, screenshot, problems }) => {
    await openChat(page, goto);
    const spec = {
      type: 'bar',
      title: 'Visitors',
      data: [
        { label: 'Mon', value: 1200 },
        { label: 'Tue', value: 1800 },
        { label: 'Wed', value: 900 },
      ],
    };
    await composer(page).fill(`Here:\n\n\`\`\`chart\n${JSON.stringify(spec)}\n\`\`\``);
    await composer(page).press('Enter');
    const chart = page.locator('article.message.is-user .inline-chart');
    await chart.locator('svg .recharts-bar-rectangle').first().waitFor({ timeout: 10_000 });
    assert.equal(await chart.locator('figcaption').textContent(), 'Visitors');
    assert.equal(await chart.locator('.recharts-bar-rectangle').count(), 3);
    await chart.scrollIntoViewIfNeeded();
    await screenshot('chat-chart-dark');
    assert.deepEqual(problems, []);
  }),
);

test('chat: another agent asking for permission turns the taskbar badge on once, and opening it turns it off', () =>
  withApp({ seedDemo: true, speed: 0.3 }, async ({ page, goto, shell }) => {
    await openChat(page, goto);
    const sidebar = page.locator('.agent-sidebar');
    await sidebar.getByText('Bruno', { exact: true }).click();
    await page.locator('.chat-header h1', { hasText: 'Bruno' }).waitFor();
    await page.locator('.chat-header').getByText('Idle').waitFor({ timeout: 15_000 });
    await send(page, 'permission to clean up');
    await page.locator('.decision-card').waitFor({ timeout: 15_000 });
    await sidebar.getByText('Ada', { exact: true }).click();
    await page.locator('.chat-header h1', { hasText: 'Ada' }).waitFor();
    const badge = () => shell.callsOf('set_taskbar_attention').map((call) => call.args.on);
    for (let waited = 0; badge().length === 0 && waited < 10_000; waited += 100) await page.waitForTimeout(100);
    await page.waitForTimeout(3500); // a further poll round must not send the same value again
    assert.deepEqual(badge(), [true]);
    await sidebar.getByText('Bruno', { exact: true }).click();
    for (let waited = 0; badge().length === 1 && waited < 5_000; waited += 100) await page.waitForTimeout(100);
    assert.deepEqual(badge(), [true, false]);
    await page.locator('.decision-card').getByRole('button', { name: 'Allow once' }).click();
    await page.locator('.decision-card').waitFor({ state: 'detached', timeout: 10_000 });
  }),
);
