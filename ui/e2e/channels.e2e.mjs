import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { expectNoSeriousA11yViolations, test, withApp } from './harness.mjs';

const TOKEN = '123456789:AAHfiqksKZ8WmR2zSjiQ7_v4TMAKdiHm9T0';
const LINKED = '+5218112345678';

const sidebar = (page) => page.getByRole('navigation', { name: 'Quillmoors and groups' });
const settings = (page) => page.getByRole('dialog', { name: 'Settings' });
const section = (page, name) => settings(page).getByRole('region', { name, exact: true });

async function openChannels(page) {
  await sidebar(page).getByRole('button', { name: /^Ada: / }).waitFor({ timeout: 15_000 });
  await sidebar(page).getByRole('button', { name: 'Settings' }).click();
  await settings(page).getByRole('tab', { name: 'Channels' }).click();
  await settings(page).getByRole('heading', { name: 'Channels', level: 2 }).waitFor();
}

/** Every file under `dir`, read as text. */
function filesUnder(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [readFileSync(path, 'latin1')];
  });
}

/** Refusals a test provokes on purpose. */
const unexpected = (problems) => problems.filter((line) => !/^422 for .*\/secrets\/QUILLMOOR_TELEGRAM_BOT_TOKEN$/.test(line));

test('channels: Telegram turned on with a token is still connected after a reload, the token kept only in the secret store', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, screenshot, problems }) => {
    await goto('/home/');
    await openChannels(page);
    const telegram = section(page, 'Telegram');
    await telegram.getByRole('switch', { name: 'Turn on Telegram' }).check();

    // A token of the wrong form is refused by the service with its reason; one pasted with a
    // space inside never leaves the page.
    const token = telegram.getByLabel('Bot token');
    await token.fill('12345:not-a-token');
    await telegram.getByRole('button', { name: 'Save', exact: true }).click();
    await telegram.getByRole('alert').filter({ hasText: 'That isn’t a Telegram bot token.' }).waitFor();
    await expectNoSeriousA11yViolations(page, 'channels: a refused Telegram token, dark');
    await token.fill(`${TOKEN.slice(0, 20)} ${TOKEN.slice(20)}`);
    await token.press('Enter');
    await telegram.getByText('The Telegram bot token has a space or line break inside it.').waitFor();
    assert.deepEqual((await sim.request('/agents/ada/secrets')).secrets, [], 'nothing was stored');

    // Who can reach it: a group id in the people list is refused; a listen-only group typed but
    // not added yet is added to both group lists by the save.
    const people = telegram.getByLabel('People who can message it');
    await people.fill('-100123');
    await people.press('Enter');
    await telegram.getByText('User ids are positive numbers. -100123 looks like a group id: add it under Groups it answers in.').waitFor();
    await people.fill('123456789');
    await people.press('Enter');
    await telegram.getByRole('list', { name: 'Allowed people' }).getByText('123456789').waitFor();
    await telegram.getByLabel('Groups it only listens to').fill('-1001234567890');
    await telegram.getByLabel('Home chat').fill('123456789');
    await telegram.getByRole('button', { name: 'Save changes' }).click();
    await telegram.getByText('Saved.', { exact: true }).waitFor();
    await telegram.getByText('Restart applies these changes and ends the current conversation.').waitFor();

    await token.fill(` ${TOKEN}\n`);
    await token.press('Enter');
    await telegram.getByText('•••••••• (set)').waitFor();

    const doc = await sim.request('/agents/ada/config');
    assert.deepEqual(doc.telegram, {
      enabled: true,
      allowed_user_ids: [123456789],
      allowed_chat_ids: [-1001234567890],
      listen_only_chat_ids: [-1001234567890],
      main_chat_id: '123456789',
    });
    assert.ok(!JSON.stringify(doc).includes(TOKEN.split(':')[1]), 'the token is not in the agent’s document');
    const stored = await page.evaluate(() => JSON.stringify({ ...window.localStorage }));
    assert.ok(!stored.includes(TOKEN.split(':')[1]), 'nor in local storage');
    assert.ok(!filesUnder(sim.dataDir).some((text) => text.includes(TOKEN.split(':')[1])), 'nor in any file of the service');
    await screenshot('channels-telegram-dark');
    await expectNoSeriousA11yViolations(page, 'channels: Telegram saved with the restart banner, dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await expectNoSeriousA11yViolations(page, 'channels: Telegram saved with the restart banner, light');

    // The banner restarts the agent and goes.
    await telegram.getByRole('button', { name: 'Restart' }).click();
    await telegram.getByRole('button', { name: /^Restart/ }).waitFor({ state: 'detached' });
    assert.equal((await sim.request('/agents/ada/status')).status, 'running');

    await page.reload();
    await openChannels(page);
    const again = section(page, 'Telegram');
    assert.equal(await again.getByRole('switch', { name: 'Turn on Telegram' }).isChecked(), true);
    await again.getByText('•••••••• (set)').waitFor();
    await again.getByRole('list', { name: 'Listen-only groups' }).getByText('-1001234567890').waitFor();
    assert.equal(await again.getByLabel('Home chat').inputValue(), '123456789');
    assert.ok(!sim.output().includes(TOKEN.split(':')[1]), 'nor in the service’s log');
    assert.deepEqual(unexpected(problems), []);
  }),
);

test('channels: WhatsApp linked through the sidecar shows a changing pairing code, then Connected as the phone; re-linking asks again', () =>
  withApp({ seedDemo: true, simArgs: ['--sidecar-qr-seconds', '2', '--sidecar-scan-after', '7'] }, async ({ page, goto, screenshot, problems }) => {
    await goto('/home/');
    await openChannels(page);
    const whatsapp = section(page, 'WhatsApp');
    await whatsapp.getByLabel('Enable WhatsApp').check();
    await whatsapp.getByRole('radio', { name: /^Sidecar/ }).check();
    await whatsapp.getByText('Save and restart the agent to start collecting senders.').waitFor();
    await whatsapp.getByRole('button', { name: 'Save', exact: true }).click();
    await whatsapp.getByText('Saved.', { exact: true }).waitFor();
    const card = whatsapp.getByRole('group', { name: 'Sidecar' });
    await card.getByText('Starts with the agent — it isn’t running right now.').waitFor();

    await whatsapp.getByRole('button', { name: 'Restart' }).click();
    await card.getByRole('status').filter({ hasText: 'Waiting for QR scan' }).waitFor({ timeout: 10_000 });
    const code = card.getByRole('img', { name: 'WhatsApp pairing QR code' });
    const first = await code.getAttribute('src');
    assert.match(first, /^data:image\/svg\+xml;base64,/);
    await page.waitForFunction(
      (before) => document.querySelector('img[alt="WhatsApp pairing QR code"]')?.getAttribute('src') !== before,
      first,
      { timeout: 10_000 },
    );
    assert.ok(await code.evaluate((img) => img.complete && img.naturalWidth > 0), 'the pairing code is an image the browser draws');
    await code.scrollIntoViewIfNeeded();
    await screenshot('channels-whatsapp-qr-dark');
    await expectNoSeriousA11yViolations(page, 'channels: the sidecar waiting with a pairing code, dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForTimeout(200);
    await screenshot('channels-whatsapp-qr-light');
    await expectNoSeriousA11yViolations(page, 'channels: the sidecar waiting with a pairing code, light');

    await card.getByRole('status').filter({ hasText: `Connected as ${LINKED}` }).waitFor({ timeout: 20_000 });
    assert.equal(await card.getByRole('img').count(), 0);
    await card.scrollIntoViewIfNeeded();
    await screenshot('channels-whatsapp-connected-light');
    await expectNoSeriousA11yViolations(page, 'channels: the sidecar connected, light');

    // Senders it turned away can be paired from the list.
    await whatsapp.getByRole('button', { name: 'Add +5215512345678' }).click();
    await whatsapp.getByRole('list', { name: 'Paired senders' }).getByText('+5215512345678').waitFor();

    await card.getByRole('button', { name: 'Re-link…' }).click();
    await card.getByRole('button', { name: 'Log out & scan a new QR' }).click();
    await card.getByRole('status').filter({ hasText: 'Waiting for QR scan' }).waitFor();
    await card.getByRole('img', { name: 'WhatsApp pairing QR code' }).waitFor();
    assert.deepEqual(problems, []);
  }),
);

test('channels: a sidecar that fails says why and starts again when re-linked; busy mode and voice save at once', () =>
  withApp({ seedDemo: true, simArgs: ['--sidecar-fails', '1'] }, async ({ page, goto, sim, problems }) => {
    await goto('/home/');
    await openChannels(page);
    const whatsapp = section(page, 'WhatsApp');
    await whatsapp.getByLabel('Enable WhatsApp').check();
    await whatsapp.getByRole('button', { name: 'Save', exact: true }).click();
    await whatsapp.getByRole('button', { name: 'Restart' }).click();
    const card = whatsapp.getByRole('group', { name: 'Sidecar' });
    await card.getByRole('status').filter({ hasText: 'Failed' }).waitFor({ timeout: 10_000 });
    await card.getByText('The sidecar stopped while starting (exit code 1)', { exact: false }).waitFor();
    await expectNoSeriousA11yViolations(page, 'channels: a sidecar that failed, dark');
    await card.getByRole('button', { name: 'Re-link…' }).click();
    await card.getByRole('button', { name: 'Log out & scan a new QR' }).click();
    await card.getByRole('status').filter({ hasText: 'Waiting for QR scan' }).waitFor();

    // Keyboard only: the desktop busy mode, chosen with the arrows, is written and shows in the roster.
    const busy = section(page, 'Messages sent while the agent is working');
    await busy.getByLabel('Desktop').focus();
    await page.keyboard.press('ArrowDown');
    await busy.getByText('Saved. The running agent was updated.').waitFor();
    assert.equal((await sim.request('/agents/ada/config')).busy_mode.desktop, 'interrupt');

    const voice = section(page, 'Voice messages');
    await voice.getByRole('switch', { name: 'Reply with voice notes' }).check();
    await voice.getByLabel('Voice ID').fill('21m00Tcm4TlvDq8ikWAM');
    await voice.getByRole('button', { name: 'Save voice' }).click();
    await voice.getByRole('group', { name: 'Voice replies' }).getByText('Saved. The running agent was updated.').waitFor();
    assert.deepEqual((await sim.request('/agents/ada/config')).tts, { enabled: true, voice_id: '21m00Tcm4TlvDq8ikWAM' });
    assert.deepEqual(problems, []);
  }),
);
