import assert from 'node:assert/strict';
import { expectNoSeriousA11yViolations, test, withApp } from './harness.mjs';

const transcript = (page) => page.getByRole('log', { name: 'Room transcript' });
const inFlight = (page) => transcript(page).locator('.room-line.is-in-flight');
/** The senders of the transcript's finished bubbles, in order. */
const senders = (page) => transcript(page).locator('.room-line.is-bubble:not(.is-in-flight)').evaluateAll((lines) => lines.map((l) => l.dataset.sender));

async function openGroup(page, goto) {
  await goto('/home/');
  await page.locator('.chat-main').waitFor({ timeout: 15_000 });
  await page.getByRole('navigation', { name: 'Quillmoors and groups' }).getByRole('button', { name: /Home team/ }).first().click();
  const box = page.getByRole('combobox', { name: 'Message Home team' });
  await box.waitFor({ timeout: 10_000 });
  await page.locator('.room-status', { hasText: 'Open, between turns' }).waitFor({ timeout: 10_000 });
  return box;
}

async function waitForQuiet(page) {
  await page.locator('.room-status', { hasText: 'Open, between turns' }).waitFor({ timeout: 30_000 });
  assert.equal(await inFlight(page).count(), 0);
}

// At speed 3 a turn streams for a few seconds: long enough to be stopped, or seen mid-stream, on a busy machine.
test('rooms: both members of a group answer live, a mention reaches only its agent, Stop group stops both', () =>
  withApp({ seedDemo: true, speed: 3 }, async ({ page, goto, screenshot, sim, problems }) => {
    const box = await openGroup(page, goto);
    assert.match(await page.locator('.composer-hint').textContent(), /^Goes to everyone in Home team \(2 agents\)\./);
    await box.fill('What should we plan for the weekend?');
    await box.press('Enter');

    // Both answers stream at once, each in its own turn in flight, and the header says a turn is in flight.
    const speakers = await page.waitForFunction(
      () => {
        const lines = [...document.querySelectorAll('.room-line.is-in-flight')];
        const streaming = lines.every((line) => line.querySelector('.live-output-text'));
        const status = document.querySelector('.room-status')?.textContent ?? '';
        return lines.length === 2 && streaming && status.includes('A turn is in flight') && lines.map((l) => l.dataset.speaker).sort();
      },
      null,
      { timeout: 15_000 },
    );
    assert.deepEqual(await speakers.jsonValue(), ['agent:ada', 'agent:bruno']);
    await screenshot('rooms-group-mid-stream-dark');
    await waitForQuiet(page);
    assert.deepEqual((await senders(page)).sort(), ['agent:ada', 'agent:bruno', 'user:You']);
    await expectNoSeriousA11yViolations(page, 'rooms: group room, dark');

    // A mention reaches that agent only; the reach line says so before sending.
    await box.fill('@bruno can you take the shopping?');
    assert.match(await page.locator('.composer-hint').textContent(), /^Goes to Bruno only\./);
    await box.press('Enter');
    await inFlight(page).first().waitFor({ timeout: 10_000 });
    assert.deepEqual(await inFlight(page).evaluateAll((lines) => lines.map((l) => l.dataset.speaker)), ['agent:bruno']);
    await waitForQuiet(page);
    assert.deepEqual((await senders(page)).slice(3), ['user:You', 'agent:bruno']);

    // Stop group stops every turn in flight, and the transcript says so.
    // Each member stops to ask permission, so both turns are still in flight when Stop group lands.
    await box.fill('Ask my permission before you book anything, both of you');
    await box.press('Enter');
    await page.waitForFunction(() => document.querySelectorAll('.room-line.is-in-flight').length === 2, null, { timeout: 10_000 });
    await page.getByRole('button', { name: 'Stop group' }).click();
    const dialog = page.getByRole('dialog', { name: 'Stop this group’s turns?' });
    await dialog.getByRole('button', { name: 'Stop turns' }).click();
    await dialog.waitFor({ state: 'detached', timeout: 10_000 });
    await transcript(page).locator('.room-pill', { hasText: 'Stopped by you: Ada, Bruno stopped mid-turn.' }).waitFor({ timeout: 10_000 });
    await waitForQuiet(page);

    // With nothing running the confirmation stays open and says so.
    await page.getByRole('button', { name: 'Stop group' }).click();
    await dialog.getByRole('button', { name: 'Stop turns' }).click();
    await dialog.getByRole('status').filter({ hasText: 'Nothing was running — the exchange had already finished.' }).waitFor();
    await expectNoSeriousA11yViolations(page, 'rooms: stop group confirmation, dark');
    await dialog.getByRole('button', { name: 'Close' }).click();
    const rooms = await sim.request('/conversations');
    assert.ok(rooms.some((room) => room.kind === 'group' && room.status === 'open'), 'stopping leaves the group open');
    assert.deepEqual(problems, []);
  }),
);

test('rooms: an agent asking another opens a tab that streams; ending an open room asks first', () =>
  withApp({ seedDemo: true, speed: 1 }, async ({ page, goto, screenshot, sim, problems }) => {
    await goto('/home/');
    const box = page.getByRole('combobox', { name: 'Message Ada' });
    await box.waitFor({ timeout: 15_000 });
    await box.fill('ask bruno about Friday');
    await box.press('Enter');

    const tab = page.getByRole('tab', { name: /Check the shared calendar/ });
    await tab.waitFor({ timeout: 10_000 });
    await page.getByRole('tablist', { name: 'Rooms' }).waitFor({ state: 'attached' });
    await tab.click();
    assert.equal(await tab.getAttribute('aria-selected'), 'true');
    await transcript(page).locator('.room-line.is-in-flight .live-output-text').first().waitFor({ timeout: 10_000 });
    await page.locator('.room-header').getByText('Check the shared calendar for a free slot on Friday and report back.').waitFor();
    await screenshot('rooms-agent-room-streaming-dark');
    await expectNoSeriousA11yViolations(page, 'rooms: agent room tab, dark');
    await transcript(page).locator('.room-line.is-report').waitFor({ timeout: 30_000 });
    await page.locator('.room-status', { hasText: 'Ended — answered' }).waitFor({ timeout: 10_000 });
    assert.match(await tab.textContent(), /answered/);

    // Dismissing an ended room calls nothing and takes the tab away.
    await page.getByRole('button', { name: /^Dismiss room / }).click();
    await tab.waitFor({ state: 'detached' });
    await page.getByRole('combobox', { name: 'Message Ada' }).waitFor();

    // A room still speaking is ended only after a confirmation. The ask goes out once Ada has
    // finished the reply that reports the first room's answer: sent while she still writes it, it
    // would join that turn instead of starting a new one.
    await page.locator('.chat-header').getByText('Idle').waitFor({ timeout: 15_000 });
    await box.fill('ask bruno about Friday again');
    await box.press('Enter');
    const second = page.getByRole('tab', { name: /Check the shared calendar/ });
    await second.waitFor({ timeout: 10_000 });
    await second.locator('.room-tab-live').waitFor({ timeout: 10_000 });
    await page.getByRole('button', { name: /^End room ask-/ }).click();
    const dialog = page.getByRole('dialog', { name: 'End this room?' });
    await dialog.getByText(/a turn is still in flight/).waitFor();
    await dialog.getByRole('button', { name: 'End room' }).click();
    await second.waitFor({ state: 'detached', timeout: 10_000 });
    const rooms = await sim.request('/conversations');
    assert.equal(rooms.filter((room) => room.kind === 'agent' && room.status !== 'closed').length, 0);
    assert.deepEqual(problems, []);
  }),
);

test('rooms: a group mid-stream in the light theme, wide and narrow', () =>
  withApp({ seedDemo: true, speed: 3, colorScheme: 'light' }, async ({ page, goto, screenshot, problems }) => {
    const box = await openGroup(page, goto);
    await box.fill('Any ideas for dinner tonight?');
    await box.press('Enter');
    await page.waitForFunction(
      () => document.querySelectorAll('.room-line.is-in-flight .live-output-text').length === 2,
      null,
      { timeout: 15_000 },
    );
    await screenshot('rooms-group-mid-stream-light');
    await expectNoSeriousA11yViolations(page, 'rooms: group room streaming, light');
    // On a narrow window the room keeps its header controls and its composer whole.
    await page.setViewportSize({ width: 640, height: 800 });
    await page.getByRole('button', { name: 'Stop group' }).waitFor();
    await screenshot('rooms-group-mid-stream-narrow-light');
    assert.ok(await box.isVisible(), 'the composer stays on screen');
    await waitForQuiet(page);
    await expectNoSeriousA11yViolations(page, 'rooms: group room narrow, light');

    // An agent room as a tab above the chat, in the light theme.
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.getByRole('navigation', { name: 'Quillmoors and groups' }).getByRole('button', { name: /^Ada/ }).first().click();
    const ada = page.getByRole('combobox', { name: 'Message Ada' });
    await ada.waitFor({ timeout: 10_000 });
    await ada.fill('ask bruno about Friday');
    await ada.press('Enter');
    const tab = page.getByRole('tab', { name: /Check the shared calendar/ });
    await tab.waitFor({ timeout: 10_000 });
    await tab.click();
    await transcript(page).locator('.room-line').first().waitFor({ timeout: 10_000 });
    await screenshot('rooms-agent-room-light');
    await expectNoSeriousA11yViolations(page, 'rooms: agent room tab, light');
    assert.deepEqual(problems, []);
  }),
);
