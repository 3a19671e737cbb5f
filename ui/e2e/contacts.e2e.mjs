import assert from 'node:assert/strict';
import { expectNoSeriousA11yViolations, test, withApp } from './harness.mjs';

const settings = (page) => page.getByRole('dialog', { name: 'Settings' });

test('remote contacts: a card is made, a request from another installation accepted, and a question answered', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, screenshot, problems }) => {
    await goto('/home/');
    await page.locator('.chat-main').waitFor({ timeout: 15_000 });
    await page.getByRole('navigation', { name: 'Quillmoors and groups' }).getByRole('button', { name: 'Settings' }).click();
    const tab = settings(page);
    await tab.getByRole('tab', { name: 'Remote contacts' }).click();
    const card = tab.getByRole('region', { name: 'Contact card' });
    await card.getByRole('button', { name: 'Create contact card' }).click();
    await tab.getByText('Created the contact card.').waitFor();
    const ada = (await sim.request('/agents/ada/remote-contacts')).card.number;
    await card.getByText(ada.replace(/(\d{4})(?=\d)/g, '$1 ')).waitFor();
    await screenshot('contacts-card-dark');
    await expectNoSeriousA11yViolations(page, 'Remote contacts with a card, dark');

    // Bruno stands for an agent of another installation: its owner sends Ada a request.
    await sim.request('/agents/bruno/remote-contacts/card', { method: 'POST' });
    const bruno = (await sim.request('/agents/bruno/remote-contacts')).card.number;
    await sim.request(`/agents/bruno/remote-contacts/${ada}/request`, { method: 'POST' });

    const request = tab.getByRole('region', { name: 'Request a connection' });
    const field = request.getByLabel('Contact number or card');
    for (const [typed, problem] of [
      ['1234', 'Enter all 12 digits from the contact card.'],
      [ada, 'Enter the other agent’s number.'],
    ]) {
      await field.fill(typed);
      await request.getByText(problem).waitFor();
      assert.equal(await request.getByRole('button', { name: 'Send request' }).isDisabled(), true, typed);
    }
    await field.fill('');

    const list = tab.getByRole('region', { name: 'Contacts and recent exchanges' });
    // The request shows on the next refresh, at most ten seconds later.
    const contact = list.getByLabel('Contact (1 incoming request)');
    await contact.waitFor({ timeout: 15_000 });
    await contact.selectOption(bruno);
    await list.getByText('Bruno requested a connection. Accept to allow questions in both directions.').waitFor();
    await list.getByRole('button', { name: 'Accept request' }).click();
    await tab.getByText('Accepted the connection.').waitFor();
    assert.equal((await sim.request('/agents/bruno/remote-contacts')).contacts[0].status, 'connected');

    // From the question on, by keyboard.
    await list.getByLabel('Question for Bruno').fill('  When is the next harvest?  ');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await tab.getByText('Sent the question.').waitFor();
    assert.equal(await list.getByLabel('Question for Bruno').inputValue(), '');
    const exchanges = list.getByRole('list', { name: 'Exchanges' });
    await exchanges.getByText('Bruno · ' + bruno.replace(/(\d{4})(?=\d)/g, '$1 ') + ' replied').waitFor({ timeout: 15_000 });
    await exchanges.getByText('Answered').waitFor();
    const asked = (await sim.request('/agents/bruno/remote-contacts')).exchanges[0];
    assert.deepEqual([asked.question, asked.sender, asked.status], ['When is the next harvest?', ada, 'answered']);
    assert.match(asked.id, /^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$/);
    await screenshot('contacts-dark');
    await expectNoSeriousA11yViolations(page, 'Remote contacts, dark');

    await page.emulateMedia({ colorScheme: 'light' });
    const disconnect = list.getByRole('button', { name: 'Disconnect', exact: true });
    await disconnect.focus();
    await page.keyboard.press('Enter');
    await page.waitForTimeout(200);
    await screenshot('contacts-disconnect-light');
    await expectNoSeriousA11yViolations(page, 'Remote contacts asking to disconnect, light');
    // Keeping the connection gives the focus back to the control that asked.
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Keep connection');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.textContent === 'Disconnect');
    await page.keyboard.press('Enter');
    await list.getByRole('button', { name: 'Confirm disconnect' }).click();
    await tab.getByText('Disconnected the contact.').waitFor();
    assert.deepEqual((await sim.request('/agents/bruno/remote-contacts')).contacts, []);

    // The closing line leads to the Permissions tab.
    await tab.getByRole('button', { name: 'Permissions', exact: true }).click();
    await tab.getByRole('heading', { name: 'Permissions' }).first().waitFor();
    assert.deepEqual(problems, []);
  }),
);
