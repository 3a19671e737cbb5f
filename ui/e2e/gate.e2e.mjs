import assert from 'node:assert/strict';
import { test, withApp } from './harness.mjs';

const STARTING = 'Starting Quillmoor…';

for (const [seedDemo, expected] of [
  [true, 'chat'],
  [false, 'onboarding'],
]) {
  test(`gate: shows "${STARTING}" while the service starts, then opens ${expected}`, () =>
    withApp({ seedDemo }, async ({ page, shell, goto, screenshot, problems }) => {
      let polls = 0;
      shell.health = () => ({ status: ++polls < 3 ? 'starting' : 'running', error: null, log_tail: [] });
      await goto('/home/');
      await page.getByText(STARTING).waitFor();
      if (seedDemo) await screenshot('gate-loading');
      await page.locator(`[data-gate-state="${expected}"]`).waitFor({ timeout: 10_000 });
      assert.ok(shell.callsOf('backend_health').length >= 3, 'the gate polls the shell until the service runs');
      assert.ok(shell.callsOf('tolved_token').length >= 1, 'the token is asked of the shell');
      assert.deepEqual(problems, []);
      await screenshot(`gate-${expected}`);
    }),
  );
}

test('gate: the engine-failed screen shows the error and log lines, and Retry restarts the service', () =>
  withApp({ seedDemo: true }, async ({ page, shell, goto, screenshot }) => {
    const lines = ['Traceback (most recent call last):', '  File "tolved/app.py", line 3', 'OSError: address in use'];
    shell.health = () => ({ status: 'failed', error: 'tolved exited: exit code: 1', log_tail: lines });
    let releaseRestart;
    shell.onRestart = () => new Promise((done) => (releaseRestart = done));

    await goto('/home/');
    await page.getByRole('heading', { name: 'Quillmoor’s engine didn’t start' }).waitFor();
    assert.equal(await page.getByLabel('Error').textContent(), 'tolved exited: exit code: 1');
    assert.equal(await page.getByLabel('Recent engine output').textContent(), lines.join('\n'));
    await screenshot('gate-engine-failed');

    await page.getByRole('button', { name: 'Retry' }).click();
    const retrying = page.getByRole('button', { name: 'Retrying…' });
    await retrying.waitFor();
    assert.equal(await retrying.isDisabled(), true);
    assert.equal(shell.callsOf('restart_backend').length, 1);

    shell.health = () => ({ status: 'running', error: null, log_tail: [] });
    releaseRestart();
    await page.locator('[data-gate-state="chat"]').waitFor({ timeout: 10_000 });
  }),
);

test('gate: in a plain browser (no shell) the page still loads and keeps waiting for the service', () =>
  withApp({ shell: false }, async ({ page, goto }) => {
    // Without the shell there is no token, so the stand-in refuses every call: the gate keeps
    // trying and the page stays on the loading screen instead of breaking.
    await goto('/home/');
    await page.getByText(STARTING).waitFor();
    await page.waitForTimeout(2500);
    assert.equal(await page.getByText(STARTING).isVisible(), true);
  }),
);
