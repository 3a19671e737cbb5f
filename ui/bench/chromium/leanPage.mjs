// A page in Debian's Chromium driven over the DevTools pipe with only the calls a measurement
// needs: the page's runtime, its emulation and its input. Playwright turns on the network domain
// of every page it drives, so each of the thousands of socket messages a second that a streamed
// reply brings is also reported to the driver, and that reporting keeps the browser process and
// Node busy on the same cores as the page being measured. The desktop window has no such
// observer, so the streaming figures are taken here.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { CHROMIUM_ARGS, FakeShell, DESKTOP_SERVICE, pageBridge, startSim, staticServer } from '../../e2e/harness.mjs';

/** The DevTools protocol over the browser's pipe: NUL-terminated JSON each way. */
class Pipe {
  constructor(child) {
    this.child = child;
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = new Map();
    let buffered = '';
    child.stdio[4].setEncoding('utf8');
    child.stdio[4].on('data', (chunk) => {
      buffered += chunk;
      for (let end = buffered.indexOf('\0'); end >= 0; end = buffered.indexOf('\0')) {
        this.receive(JSON.parse(buffered.slice(0, end)));
        buffered = buffered.slice(end + 1);
      }
    });
    child.on('exit', () => {
      for (const { reject, method } of this.waiting.values()) reject(new Error(`the browser closed during ${method}`));
      this.waiting.clear();
    });
  }

  receive(message) {
    if (message.id === undefined) {
      this.listeners.get(message.method)?.(message.params, message.sessionId);
      return;
    }
    const call = this.waiting.get(message.id);
    this.waiting.delete(message.id);
    if (message.error) call?.reject(new Error(`${call.method}: ${message.error.message}`));
    else call?.resolve(message.result);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject, method });
      this.child.stdio[3].write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
    });
  }

  on(method, listener) {
    this.listeners.set(method, listener);
  }
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** The page calls: the same shapes as playwright's where both exist, so helpers can take either. */
function leanPage(pipe, sessionId) {
  const send = (method, params) => pipe.send(method, params, sessionId);
  const evaluate = async (fn, arg) => {
    const { result, exceptionDetails } = await send('Runtime.evaluate', {
      expression: `(${fn})(${JSON.stringify(arg) ?? ''})`,
      awaitPromise: true,
      returnByValue: true,
    });
    if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  };
  return {
    evaluate,
    addInitScript: (fn) => send('Page.addScriptToEvaluateOnNewDocument', { source: `(${fn})()` }),
    async goto(url) {
      const loaded = new Promise((done) => pipe.on('Page.loadEventFired', done));
      await send('Page.navigate', { url });
      await loaded;
    },
    async waitForFunction(fn, arg, { timeout = 30_000 } = {}) {
      const until = Date.now() + timeout;
      for (;;) {
        const value = await evaluate(fn, arg);
        if (value) return value;
        if (Date.now() > until) throw new Error(`timed out after ${timeout} ms waiting for ${fn}`);
        await sleep(100);
      }
    },
    waitForTimeout: sleep,
    /** Types into the focused element as one input, as pasting does. */
    insertText: (text) => send('Input.insertText', { text }),
    /** Runs `during` while the browser traces `categories`; gives the trace's events. */
    async traced(categories, during) {
      const complete = new Promise((done) => pipe.on('Tracing.tracingComplete', done));
      // Kept in the browser until the end, so nothing is sent to the driver while the page works.
      await pipe.send('Tracing.start', { traceConfig: { includedCategories: categories }, transferMode: 'ReturnAsStream' });
      try {
        await during();
      } finally {
        await pipe.send('Tracing.end');
      }
      const { stream } = await complete;
      const chunks = [];
      for (;;) {
        const { data, eof, base64Encoded } = await pipe.send('IO.read', { handle: stream, size: 1 << 22 });
        chunks.push(Buffer.from(data, base64Encoded ? 'base64' : 'utf8'));
        if (eof) break;
      }
      await pipe.send('IO.close', { handle: stream });
      const trace = JSON.parse(Buffer.concat(chunks).toString('utf8'));
      return Array.isArray(trace) ? trace : trace.traceEvents;
    },
    async pressEnter() {
      const key = { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, nativeVirtualKeyCode: 13 };
      await send('Input.dispatchKeyEvent', { type: 'keyDown', text: '\r', ...key });
      await send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
    },
  };
}

/** Answers the page's bridge calls with the emulated shell, through one runtime binding. */
async function installBridge(pipe, sessionId, shell) {
  await pipe.send('Runtime.addBinding', { name: '__qmShellCall' }, sessionId);
  pipe.on('Runtime.bindingCalled', async ({ name, payload }, from) => {
    if (name !== '__qmShellCall' || from !== sessionId) return;
    const { id, command, args } = JSON.parse(payload);
    let answer;
    try {
      answer = { ok: true, value: (await shell.handle(command, args)) ?? null };
    } catch (error) {
      answer = { ok: false, value: String(error) };
    }
    await pipe
      .send('Runtime.evaluate', { expression: `window.__qmShellAnswer(${id}, ${JSON.stringify(answer)})` }, sessionId)
      .catch(() => {});
  });
  const callThroughBinding = () => {
    const waiting = new Map();
    let next = 0;
    window.__quillmoorShell = (command, args) =>
      new Promise((resolve, reject) => {
        next += 1;
        waiting.set(next, { resolve, reject });
        window.__qmShellCall(JSON.stringify({ id: next, command, args }));
      });
    window.__qmShellAnswer = (id, { ok, value }) => {
      const call = waiting.get(id);
      waiting.delete(id);
      if (ok) call?.resolve(value);
      else call?.reject(value);
    };
  };
  for (const script of [callThroughBinding, pageBridge]) {
    await pipe.send('Page.addScriptToEvaluateOnNewDocument', { source: `(${script})()` }, sessionId);
  }
}

/** Ends what is left of the browser's process group and removes its profile once nothing writes there. */
async function removeProfile(groupId, profile) {
  try {
    process.kill(-groupId, 'SIGKILL');
  } catch {
    // The group has already ended.
  }
  for (let attempt = 1; ; attempt += 1) {
    try {
      rmSync(profile, { recursive: true, force: true });
      return;
    } catch (error) {
      if (attempt === 10) throw error;
      await sleep(200);
    }
  }
}

/**
 * Runs `body` with a lean page on a fresh stand-in, as `withApp` does with playwright's: the
 * desktop bridge emulated, the built pages served, the dark scheme at 1280 × 800.
 */
export async function withLeanApp(options, body) {
  const server = await staticServer();
  const sim = await startSim({ allowOrigin: server.origin, args: options.simArgs });
  const profile = mkdtempSync(join(tmpdir(), 'quillmoor-lean-'));
  const child = spawn(
    '/usr/bin/chromium',
    [
      ...CHROMIUM_ARGS,
      '--headless',
      '--hide-scrollbars',
      '--mute-audio',
      '--disable-background-timer-throttling',
      '--disable-renderer-backgrounding',
      '--no-startup-window',
      '--remote-debugging-pipe',
      `--user-data-dir=${profile}`,
      `--host-rules=MAP ${DESKTOP_SERVICE} 127.0.0.1:${sim.port}`,
    ],
    // A group of its own, so its helper processes can be ended with it.
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'], detached: true },
  );
  const exited = new Promise((done) => child.once('exit', done));
  const pipe = new Pipe(child);
  try {
    const { targetId } = await pipe.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await pipe.send('Target.attachToTarget', { targetId, flatten: true });
    const send = (method, params) => pipe.send(method, params, sessionId);
    await send('Page.enable');
    await send('Runtime.enable');
    await send('Emulation.setDeviceMetricsOverride', { width: 1280, height: 800, deviceScaleFactor: 1, mobile: false });
    await send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-color-scheme', value: 'dark' }] });
    await installBridge(pipe, sessionId, new FakeShell(sim));
    const page = leanPage(pipe, sessionId);
    await body({ page, sim, goto: (path) => page.goto(server.origin + path) });
  } finally {
    // Closed through the pipe, the browser ends its helper processes before it exits itself.
    await Promise.race([pipe.send('Browser.close').catch(() => {}), sleep(5000)]);
    if (child.exitCode === null) child.kill();
    await exited;
    await removeProfile(child.pid, profile);
    await sim.stop();
  }
}
