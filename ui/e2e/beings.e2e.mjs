import assert from 'node:assert/strict';
import { test, withApp } from './harness.mjs';

test('beings: the /beings page says it is not available in this build', () =>
  withApp({ colorScheme: 'dark' }, async ({ page, goto, problems }) => {
    await goto('/beings/');
    await page.getByText('Not available in this build.').waitFor();
    assert.deepEqual(problems, []);
  }),
);

test('beings: the gallery draws every class and trait, and the forge reveals a being under the shell policy', () =>
  withApp({ colorScheme: 'dark' }, async ({ page, goto, screenshot, problems }) => {
    await goto('/chat-gallery/');
    await page.getByRole('heading', { name: 'Beings' }).waitFor();
    const classes = page.getByRole('region', { name: 'Classes' }).locator('.beings-name');
    assert.deepEqual(await classes.allTextContents(), ['Ops', 'Scout', 'Support', 'Coord', 'Placeholder']);
    const traits = await page.getByRole('region', { name: 'Traits' }).locator('.beings-name').allTextContents();
    const names = traits.map((text) => text.replace(/^\S+\s/, ''));
    assert.deepEqual(names, ['roof', 'sprout', 'bar crown', 'fangs', 'speech tail', 'mortarboard', 'hard hat', 'bolt crest', 'flame crest', 'sparkles', 'antenna', 'north needle']);
    // The 16-pixel column shows the small forms, which carry no body transform and no trait.
    const mini = page.locator('.beings-sizes td:first-of-type .being-avatar').first();
    assert.equal(await mini.getAttribute('data-variant'), 'mini');
    assert.equal(await mini.locator('g[transform]').count(), 0);
    await page.getByRole('heading', { name: 'Beings' }).scrollIntoViewIfNeeded();
    await screenshot('beings-vulcan');

    await page.getByRole('radio', { name: '📚' }).click();
    await page.getByRole('button', { name: 'Forge', exact: true }).click();
    const stage = page.locator('.forge-stage');
    await page.waitForFunction(() => document.querySelector('.forge-stage')?.getAttribute('data-phase') === 'revealed', null, { timeout: 8000 });
    assert.equal(await stage.locator('.forge-badge').textContent(), 'Scout · mortarboard');
    await stage.scrollIntoViewIfNeeded();
    await screenshot('beings-forge-revealed');

    await page.getByRole('button', { name: 'Forge and fail' }).click();
    await page.getByRole('status').filter({ hasText: 'The forge went cold.' }).waitFor({ timeout: 8000 });
    assert.equal(await stage.getAttribute('data-phase'), 'idle');
    assert.deepEqual(problems, []);
  }),
);

test('beings: the gallery in the light theme', () =>
  withApp({ colorScheme: 'light' }, async ({ page, goto, screenshot, problems }) => {
    await goto('/chat-gallery/');
    await page.getByRole('heading', { name: 'Beings' }).waitFor();
    await page.getByRole('heading', { name: 'Beings' }).scrollIntoViewIfNeeded();
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
    await screenshot('beings-light');
    assert.deepEqual(problems, []);
  }),
);
