// The main paths of the chat page with the keyboard alone: no click, no pointer, from the focus
// the page starts with (the message box).
import assert from 'node:assert/strict';
import { test, withApp } from './harness.mjs';

const sidebar = (page) => page.getByRole('navigation', { name: 'Quillmoors and groups' });
const agentIds = (page) => sidebar(page).locator('.sidebar-agents li').evaluateAll((nodes) => nodes.map((node) => node.dataset.agentId));

/** What a screen reader would start with for the focused element: its label, else its text. */
const focusedName = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    return element?.getAttribute('aria-label') ?? element?.textContent?.trim() ?? '';
  });

/** Presses Tab (or Shift+Tab) until the focused element is named `name`. */
async function tabTo(page, name, { back = false, max = 60 } = {}) {
  const seen = [];
  for (let i = 0; i < max; i += 1) {
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
    const now = await focusedName(page);
    seen.push(now);
    if (typeof name === 'string' ? now === name : name.test(now)) return;
  }
  throw new Error(`Tab never reached ${name}; went through: ${seen.join(' | ')}`);
}

async function openHome(page, goto) {
  await goto('/home/');
  await page.locator('.chat-header').getByText('Idle').waitFor({ timeout: 15_000 });
  await page.waitForFunction(() => document.activeElement?.classList.contains('composer-input'));
}

test('keyboard: switch agent, send a message and pick a slash command', () =>
  withApp({ seedDemo: true }, async ({ page, goto, problems }) => {
    await openHome(page, goto);
    await tabTo(page, /^Bruno: /, { back: true });
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { level: 1, name: 'Bruno' }).waitFor();
    assert.equal(await sidebar(page).locator('li[data-agent-id="bruno"] .sidebar-avatar').getAttribute('aria-current'), 'page');
    await page.locator('.chat-header').getByText('Idle').waitFor({ timeout: 15_000 });
    // On to the message box: the chat may already have put the focus there.
    if ((await focusedName(page)) !== 'Message Bruno') await tabTo(page, 'Message Bruno');

    await page.keyboard.type('Hello from the keyboard');
    await page.keyboard.press('Enter');
    await page.locator('article.message.is-user').filter({ hasText: 'Hello from the keyboard' }).waitFor();
    await page.locator('article.message.is-assistant').last().getByRole('button', { name: 'Copy' }).waitFor({ timeout: 20_000 });

    // "/mo" lists the model commands; Down highlights the second, Tab takes it, Enter sends it.
    await page.keyboard.type('/mo');
    const box = page.getByRole('combobox', { name: 'Message Bruno' });
    assert.equal(await box.getAttribute('aria-expanded'), 'true');
    await page.keyboard.press('ArrowDown');
    const highlighted = await box.getAttribute('aria-activedescendant');
    assert.match(await page.locator(`[id="${highlighted}"]`).textContent(), /^\/model list/);
    await page.keyboard.press('Tab');
    assert.equal(await box.inputValue(), '/model list');
    assert.equal(await focusedName(page), 'Message Bruno', 'Tab in the list takes the command, not the focus');
    await page.keyboard.press('Enter');
    await page.locator('article.message.is-user').filter({ hasText: '/model list' }).waitFor();
    assert.equal(await box.inputValue(), '');
    assert.deepEqual(problems, []);
  }),
);

test('keyboard: the new-agent dialog opens from the sidebar and gives the focus back to its opener', () =>
  withApp({ seedDemo: true }, async ({ page, goto, problems }) => {
    await openHome(page, goto);
    await tabTo(page, 'New agent or group', { back: true });
    await page.keyboard.press('Enter');
    assert.equal(await focusedName(page), 'New agent');
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'New agent' });
    await dialog.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.closest('[role="dialog"]') !== null), true, 'the focus is in the dialog');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await focusedName(page), 'New agent or group');

    // Again, closed with its Cancel button; and Tab out of the menu goes on from the opener.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await dialog.waitFor();
    await tabTo(page, 'Cancel');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await focusedName(page), 'New agent or group');
    await page.keyboard.press('Enter');
    await page.getByRole('menu', { name: 'New' }).waitFor();
    await page.keyboard.press('Tab');
    assert.equal(await page.getByRole('menu').count(), 0);
    assert.equal(await focusedName(page), 'Settings');
    assert.deepEqual(problems, []);
  }),
);

test('keyboard: agents move with Alt+arrows and with their menu, and hiding one hands the focus to the next', () =>
  withApp({ seedDemo: true }, async ({ page, goto, sim, problems }) => {
    await openHome(page, goto);
    assert.deepEqual(await agentIds(page), ['ada', 'bruno', 'cleo']);

    await tabTo(page, /^Cleo: /, { back: true });
    await page.keyboard.press('Alt+ArrowUp');
    assert.deepEqual(await agentIds(page), ['ada', 'cleo', 'bruno']);
    assert.match(await focusedName(page), /^Cleo: /, 'the focus moves with the agent');
    await sidebar(page).getByText('Moved Cleo to position 2 of 3.').waitFor();

    // The row's More actions button: Up opens its menu on the last entry, "Move down".
    await page.keyboard.press('Tab');
    assert.equal(await focusedName(page), 'More actions for Cleo');
    await page.keyboard.press('ArrowUp');
    const menu = page.getByRole('menu', { name: 'Cleo actions' });
    await menu.waitFor();
    assert.match(await focusedName(page), /^Move down/);
    await page.keyboard.press('ArrowUp');
    assert.match(await focusedName(page), /^Move up/);
    await page.keyboard.press('Enter');
    assert.deepEqual(await agentIds(page), ['cleo', 'ada', 'bruno']);
    assert.equal(await focusedName(page), 'More actions for Cleo');
    const deadline = Date.now() + 5_000;
    let served = [];
    while (Date.now() < deadline && served[0] !== 'cleo') {
      served = (await sim.request('/agents')).map((agent) => agent.slug);
      await page.waitForTimeout(100);
    }
    assert.deepEqual(served, ['cleo', 'ada', 'bruno']);

    // Hiding Ada from her menu: the focus goes on to the agent after her.
    await tabTo(page, 'More actions for Ada');
    await page.keyboard.press('Enter');
    await page.getByRole('menu', { name: 'Ada actions' }).waitFor();
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedName(page), 'Hide from sidebar');
    await page.keyboard.press('Enter');
    await sidebar(page).locator('li[data-agent-id="ada"]').waitFor({ state: 'detached' });
    assert.deepEqual(await agentIds(page), ['cleo', 'bruno']);
    assert.match(await focusedName(page), /^Bruno: /);
    assert.deepEqual(problems, []);
  }),
);

for (const theme of ['dark', 'light']) {
  test(`keyboard: the focus ring shows on the message box and on a row's More actions button, ${theme}`, () =>
    withApp({ seedDemo: true, colorScheme: theme }, async ({ page, goto, screenshot }) => {
      await openHome(page, goto);
      // The ring is drawn around the whole box, in the theme's ring colour.
      const ring = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--ring').trim());
      const boxShadow = () => page.locator('.composer-box').evaluate((box) => getComputedStyle(box).boxShadow);
      const ringRgb = await page.evaluate((colour) => {
        const probe = document.createElement('span');
        probe.style.color = colour;
        document.body.append(probe);
        const rgb = getComputedStyle(probe).color;
        probe.remove();
        return rgb;
      }, ring);
      // The box's shadow eases in over a short transition after the focus lands; the check reads it
      // once the transition has had its time.
      const ringSettles = (shown) =>
        page
          .waitForFunction(
            ([rgb, want]) => getComputedStyle(document.querySelector('.composer-box')).boxShadow.includes(rgb) === want,
            [ringRgb, shown],
            { timeout: 2000 },
          )
          .catch(() => {});
      await ringSettles(true);
      assert.ok((await boxShadow()).includes(ringRgb), `the message box draws the ring (${await boxShadow()})`);
      await screenshot(`keyboard-focus-message-box-${theme}`);

      await tabTo(page, 'More actions for Bruno', { back: true });
      const more = sidebar(page).getByRole('button', { name: 'More actions for Bruno' });
      assert.ok((await more.evaluate((button) => getComputedStyle(button).boxShadow)).includes(ringRgb));
      await ringSettles(false);
      assert.equal(await boxShadow().then((shadow) => shadow.includes(ringRgb)), false, 'the box lets go of the ring');
      await screenshot(`keyboard-focus-more-actions-${theme}`);
    }),
  );
}

test('keyboard: the message list takes the focus and its history scrolls with the keys', () =>
  withApp({ seedDemo: true, simArgs: ['--seed-history', '12'] }, async ({ page, goto, problems }) => {
    await openHome(page, goto);
    const list = page.locator('.message-list');
    const reachesEnd = () =>
      page.waitForFunction(() => {
        const element = document.querySelector('.message-list');
        return element.scrollHeight - element.scrollTop - element.clientHeight < 2;
      });
    // The chat's history has arrived and the list has jumped to its end.
    await page.locator('.user-bubble', { hasText: 'Question 10' }).waitFor({ timeout: 15_000 });
    await reachesEnd();
    // The list stands still: a change while it stands at its end (a message, a face the page loads
    // once it is idle) has it follow the end up to 100 ms later, which undoes a key's first step.
    await page.waitForFunction(
      () =>
        [...document.fonts].some((face) => face.family.includes('Fragment Mono') && face.status === 'loaded') &&
        ![...document.fonts].some((face) => face.status === 'loading'),
    );
    await page.evaluate(
      () =>
        new Promise((settled) => {
          const element = document.querySelector('.message-list');
          let timer = setTimeout(done, 300);
          const again = () => {
            clearTimeout(timer);
            timer = setTimeout(done, 300);
          };
          const mutations = new MutationObserver(again);
          const sizes = new ResizeObserver(again);
          function done() {
            mutations.disconnect();
            sizes.disconnect();
            element.removeEventListener('scroll', again);
            settled();
          }
          mutations.observe(element, { subtree: true, childList: true, characterData: true });
          sizes.observe(element.firstElementChild);
          element.addEventListener('scroll', again);
        }),
    );
    await reachesEnd();
    // Back from the message box, past the messages' own buttons, to the list itself.
    await tabTo(page, 'Messages', { back: true });
    assert.notEqual(await list.evaluate((element) => getComputedStyle(element).boxShadow), 'none', 'the focused list shows its ring');
    await page.keyboard.press('End');
    await reachesEnd();
    const end = await list.evaluate((element) => element.scrollTop);
    await page.keyboard.press('PageUp');
    await page.waitForFunction((before) => document.querySelector('.message-list').scrollTop < before - 100, end);
    await page.keyboard.press('Home');
    await page.waitForFunction(() => document.querySelector('.message-list').scrollTop === 0);
    await page.keyboard.press('End');
    await reachesEnd();
    assert.deepEqual(problems, []);
  }),
);
