import assert from 'node:assert/strict';
import { expectNoSeriousA11yViolations, test, withApp } from './harness.mjs';

const columnOf = (page) => page.getByRole('complementary', { name: 'Conversations' });
const rowTitles = (column) => column.getByRole('region', { name: 'Desktop chats' }).locator('.column-row-title').allTextContents();

async function openColumn(page, goto) {
  await goto('/home/');
  const column = columnOf(page);
  await column.getByText('Trip to Lisbon').waitFor({ timeout: 15_000 });
  return column;
}

for (const colorScheme of ['dark', 'light']) {
  test(`column: the ${colorScheme} column lists every conversation Ada holds`, () =>
    withApp({ seedDemo: true, colorScheme, timezoneId: 'America/New_York' }, async ({ page, goto, screenshot, problems }) => {
      const column = await openColumn(page, goto);
      await column.getByRole('button', { name: /^Routines/ }).click();
      await column.getByRole('button', { name: /^Rooms/ }).click();
      await column.getByText('Set by your agent in Telegram · Every day at 07:30 UTC').waitFor();
      await screenshot(`column-${colorScheme}`);
      await expectNoSeriousA11yViolations(page, `column: every group open, ${colorScheme}`);
      await column.getByRole('button', { name: /^Mum/ }).click();
      await page.getByRole('region', { name: 'Read-only conversation' }).getByText(/The tickets are in your inbox/).waitFor({ timeout: 10_000 });
      await expectNoSeriousA11yViolations(page, `column: read-only conversation, ${colorScheme}`);
      await column.getByRole('button', { name: /^morning-brief/ }).click();
      await page.getByRole('region', { name: 'Routine morning-brief' }).getByText('Reported back · 40 s').waitFor({ timeout: 10_000 });
      await screenshot(`column-routine-report-${colorScheme}`);
      await expectNoSeriousA11yViolations(page, `column: routine report, ${colorScheme}`);
      assert.deepEqual(problems, []);
    }),
  );
}

test('column: main, extra and archived chats; a channel conversation opens read-only; routines in words', () =>
  withApp({ seedDemo: true, timezoneId: 'America/New_York' }, async ({ page, goto, sim, problems }) => {
    const column = await openColumn(page, goto);
    assert.deepEqual(await rowTitles(column), ['Main session', 'Trip to Lisbon', 'Notes from March']);
    await column.getByRole('button', { name: 'Show 1 archived chat' }).click();
    assert.deepEqual(await rowTitles(column), ['Main session', 'Trip to Lisbon', 'Notes from March', 'Garden plans 2024']);
    await column.getByRole('button', { name: 'Hide archived chats' }).click();

    // An extra chat opens as the agent's chat; a chat that can no longer be written to opens read-only.
    await column.getByRole('button', { name: 'Trip to Lisbon', exact: true }).click();
    await page.getByRole('log', { name: 'Messages' }).getByText(/Three options under €150/).waitFor({ timeout: 10_000 });
    await column.getByRole('button', { name: /^Notes from March/ }).click();
    const readOnly = page.getByRole('region', { name: 'Read-only conversation' });
    await readOnly.getByText('Saved — they stay in this chat.').waitFor({ timeout: 10_000 });
    assert.match(await readOnly.locator('.read-only-title').textContent(), /Notes from March.*Read only/);
    assert.equal(await page.getByRole('combobox', { name: 'Message Ada' }).count(), 0, 'no composer under a read-only chat');

    // A Telegram conversation is watched live and read-only, with its earlier thread.
    await column.getByRole('button', { name: /^Mum/ }).click();
    await readOnly.getByText(/The tickets are in your inbox/).waitFor({ timeout: 10_000 });
    await readOnly.getByText('Watching live').waitFor();
    assert.match(await readOnly.locator('.read-only-title').textContent(), /Mum.*Telegram DM · Read only/);
    assert.equal(await page.getByRole('combobox', { name: 'Message Ada' }).count(), 0);
    await readOnly.getByRole('button', { name: 'Earlier threads · 1' }).click();
    await readOnly.getByRole('button', { name: 'Thread 1' }).click();
    await readOnly.getByText('Thank you! 🎂').waitFor({ timeout: 10_000 });
    await page.waitForFunction(() => !document.querySelector('[data-session="tg-dm-4821"] .column-mark'), null, { timeout: 10_000 });

    // A WhatsApp group's turn shows the earlier lines apart from the message answered.
    await column.getByRole('button', { name: /^Allotment neighbours/ }).click();
    await readOnly.getByText('Earlier in the group · 2').waitFor({ timeout: 10_000 });
    await readOnly.getByText('Priya: @Ada can you remind everyone on Saturday morning?').waitFor();

    // Routines read in words, and a routine opens its report.
    await column.getByRole('button', { name: /^Routines/ }).click();
    await column.getByText('Set by your agent in Telegram · Every day at 07:30 UTC').waitFor();
    assert.match(await column.locator('[data-routine="morning-brief"] button').getAttribute('title'), /Weekdays at 08:00 \(Europe\/Berlin\)/);
    assert.equal(await column.locator('[data-routine="weekly-review"] .column-row-age').textContent(), 'broken');
    await column.getByRole('button', { name: /^morning-brief/ }).click();
    const report = page.getByRole('region', { name: 'Routine morning-brief' });
    await report.getByText('Reported back · 40 s').waitFor({ timeout: 10_000 });
    await report.getByText('Weekdays at 08:00 (Europe/Berlin)').waitFor();
    await report.getByRole('button', { name: 'Older run' }).click();
    await report.getByText('Ada had nothing to report.').waitFor();
    await report.getByRole('button', { name: 'Run now' }).click();
    await page.waitForFunction(() => document.querySelectorAll('select[aria-label="Pick a run"] option').length === 4, null, { timeout: 10_000 });

    // Turned-away senders are dismissed for good.
    await column.locator('.turned-away', { hasText: 'stranger_bot' }).getByRole('button', { name: 'Dismiss' }).click();
    await column.locator('.turned-away', { hasText: 'stranger_bot' }).waitFor({ state: 'detached' });
    assert.equal((await sim.request('/agents/ada/turned-away')).entries.length, 2);
    assert.deepEqual(problems, []);
  }),
);

test('column: renaming shows the service’s refusal, archiving folds the chat away, « collapses the column', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, problems }) => {
    const column = await openColumn(page, goto);
    await column.getByRole('button', { name: 'More for Trip to Lisbon' }).click();
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    const field = column.getByRole('textbox', { name: 'Chat name' });
    await field.fill('x'.repeat(90));
    await field.press('Enter');
    await column.getByRole('alert').filter({ hasText: 'A chat name needs 1 to 80 characters and no line breaks.' }).waitFor({ timeout: 10_000 });
    await column.getByRole('button', { name: 'More for Trip to Lisbon' }).click();
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    await field.fill('Lisbon in May');
    await field.press('Enter');
    await column.getByRole('button', { name: 'Lisbon in May', exact: true }).waitFor({ timeout: 10_000 });

    await column.getByRole('button', { name: 'More for Lisbon in May' }).click();
    await page.getByRole('menuitem', { name: 'Archive' }).click();
    await column.getByRole('button', { name: 'Show 2 archived chats' }).waitFor({ timeout: 10_000 });
    assert.ok((await sim.request('/agents/ada/chats')).some((c) => c.title === 'Lisbon in May' && c.archived));

    await column.getByRole('button', { name: 'Collapse conversations' }).click();
    await column.waitFor({ state: 'detached' });
    const reopen = page.locator('.chat-header').getByRole('button', { name: 'Conversations' });
    assert.equal(await reopen.evaluate((b) => b === document.activeElement), true, 'the focus moves to the button that reopens the column');
    await reopen.click();
    await columnOf(page).waitFor();

    // Problems: the refused rename is the one expected failure.
    assert.deepEqual(problems.filter((p) => !/^422 for .*\/title$/.test(p)), []);
  }),
);

test('column: the pull requests a chat mentions stand above it with their state', () =>
  withApp({ seedDemo: true }, async ({ page, goto, problems }) => {
    await goto('/home/');
    const box = page.getByRole('combobox', { name: 'Message Ada' });
    await box.waitFor({ timeout: 15_000 });
    await box.fill('Please look at https://github.com/acme/app/pull/12 and https://github.com/acme/app/pull/20');
    await box.press('Enter');
    const strip = page.getByRole('region', { name: 'Pull requests' });
    await strip.getByRole('button', { name: /#20 Merged/ }).waitFor({ timeout: 10_000 });
    await strip.getByRole('button', { name: /#12 1 check failed · Conflicts/ }).waitFor();
    assert.match(await strip.getByRole('button', { name: /#12/ }).getAttribute('title'), /2 passed, 1 failed, 0 running, 0 skipped\nChanges requested\./);
    assert.deepEqual(problems, []);
  }),
);

for (const colorScheme of ['dark', 'light']) {
  test(`column: on a narrow ${colorScheme} window the column opens over the chat and Escape gives the focus back`, () =>
    withApp({ seedDemo: true, colorScheme }, async ({ page, goto, screenshot, problems }) => {
      await page.setViewportSize({ width: 640, height: 800 });
      await goto('/home/');
      await page.getByRole('combobox', { name: 'Message Ada' }).waitFor({ timeout: 15_000 });
      assert.equal(await columnOf(page).count(), 0, 'no side column on a narrow window');
      const opener = page.locator('.chat-header').getByRole('button', { name: 'Conversations' });
      await opener.click();
      const column = columnOf(page);
      await column.getByText('Trip to Lisbon').waitFor({ timeout: 10_000 });
      assert.equal(await column.getByRole('button', { name: 'Close conversations' }).evaluate((b) => b === document.activeElement), true);
      await screenshot(`column-narrow-${colorScheme}`);
      await expectNoSeriousA11yViolations(page, `column: over the chat on a narrow window, ${colorScheme}`);
      await page.keyboard.press('Escape');
      await column.waitFor({ state: 'detached' });
      assert.equal(await opener.evaluate((b) => b === document.activeElement), true, 'the focus is back on the opener');
      assert.deepEqual(problems, []);
    }),
  );
}
