// End-to-end harness: the built pages served by a small static server, the service stand-in on a
// free loopback port, and Debian's Chromium driven by playwright-core with the desktop shell's
// bridge emulated in the page.
//
// The desktop build talks to the service at http://127.0.0.1:9410. Rather than rebuild the pages
// or take that port (a real shell may hold it), each browser is started with a host-mapping rule
// that sends connections for 127.0.0.1:9410 to the stand-in's own port. The page still sees the
// address it was built for, so the content security policy, CORS and both sockets are exercised
// as they are in the desktop window.

import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createServer as createNetServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { A11Y_EXCEPTIONS } from './a11yExceptions.mjs';

const uiRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const repoRoot = resolve(uiRoot, '..');
export const distDir = join(uiRoot, 'dist');
export const resultsDir = join(uiRoot, 'test-results');

/** The content security policy the desktop shell attaches to every page it serves. */
export const SHELL_CSP =
  "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: blob: http://127.0.0.1:9410; font-src 'self' data:; " +
  "connect-src 'self' http://127.0.0.1:9410 ws://127.0.0.1:9410 ipc: http://ipc.localhost; " +
  "media-src 'self' blob: http://127.0.0.1:9410; object-src 'none'; base-uri 'self'; frame-ancestors 'none'";

export const DESKTOP_SERVICE = '127.0.0.1:9410';

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ico': 'image/x-icon',
};

/** Asks the operating system for a free loopback port. */
export function freePort() {
  return new Promise((done, fail) => {
    const server = createNetServer();
    server.unref();
    server.on('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

/** Maps a request path to a file of the export: folders give their index.html, else null. */
export function resolveStaticPath(root, urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath.split('?')[0].split('#')[0]);
  } catch {
    return null;
  }
  if (path.endsWith('/')) path += 'index.html';
  const file = normalize(join(root, path));
  if (file !== root && !file.startsWith(root + sep)) return null;
  if (!existsSync(file)) return null;
  if (statSync(file).isDirectory()) {
    const index = join(file, 'index.html');
    return existsSync(index) ? index : null;
  }
  return file;
}

/** Serves the export the way the shell does: index pages for folders, the 404 page otherwise. */
export async function startStaticServer(root = distDir) {
  if (!existsSync(join(root, 'home', 'index.html'))) {
    throw new Error(`No built interface in ${root}: run "npm run build" in ui/ first.`);
  }
  const server = createServer((request, response) => {
    const file = resolveStaticPath(root, request.url ?? '/');
    const target = file ?? join(root, '404.html');
    const headers = {
      'Content-Type': CONTENT_TYPES[extname(target)] ?? 'application/octet-stream',
      'Content-Security-Policy': SHELL_CSP,
      'Cache-Control': 'no-store',
    };
    response.writeHead(file ? 200 : 404, headers);
    response.end(readFileSync(target));
  });
  const port = await freePort();
  await new Promise((done) => server.listen(port, '127.0.0.1', done));
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((done) => server.close(done)),
  };
}

function simCommand() {
  const python = process.env.QUILLMOOR_SIM_PYTHON;
  if (python) return { python, env: process.env };
  const pythonPath = [join(repoRoot, 'service-sim'), process.env.PYTHONPATH].filter(Boolean).join(':');
  return { python: '/usr/bin/python3', env: { ...process.env, PYTHONPATH: pythonPath } };
}

async function waitUntil(what, check, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

/**
 * Starts the service stand-in on a free port with a fresh data folder. `pause()` ends its process
 * (every connection drops) and `resume()` starts it again on the same port with the same data.
 */
export async function startSim({ allowOrigin, seedDemo = false, speed = 0, args: extraArgs = [] } = {}) {
  const dataDir = mkdtempSync(join(tmpdir(), 'quillmoor-e2e-'));
  const port = await freePort();
  const { python, env } = simCommand();
  const args = ['-m', 'tolved', '--port', String(port), '--data-dir', dataDir, '--speed', String(speed)];
  if (allowOrigin) args.push('--allow-origin', allowOrigin);
  if (seedDemo) args.push('--seed-demo');
  args.push(...extraArgs);
  const tokenFile = join(dataDir, 'auth', 'tolved_token.json');
  const readToken = () => JSON.parse(readFileSync(tokenFile, 'utf8')).token;
  let output = '';
  let exited = null;
  let child = null;

  async function launch() {
    exited = null;
    child = spawn(python, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    child.stdout.on('data', (chunk) => (output += chunk));
    child.stderr.on('data', (chunk) => (output += chunk));
    child.on('exit', (code, signal) => (exited = signal ?? `exit code ${code}`));
    await waitUntil('the service stand-in to start', async () => {
      if (exited) throw new Error(`the service stand-in ended (${exited}):\n${output}`);
      if (!existsSync(tokenFile)) return false;
      try {
        const answer = await fetch(`http://127.0.0.1:${port}/health`, {
          headers: { Authorization: `Bearer ${readToken()}` },
        });
        return answer.ok;
      } catch {
        return false;
      }
    });
  }

  async function halt() {
    if (exited) return;
    child.kill('SIGTERM');
    await waitUntil('the service stand-in to stop', () => exited !== null, 5000).catch(() => child.kill('SIGKILL'));
  }

  try {
    await launch();
  } catch (error) {
    child?.kill('SIGKILL');
    rmSync(dataDir, { recursive: true, force: true });
    throw error;
  }

  return {
    port,
    dataDir,
    base: `http://127.0.0.1:${port}`,
    readToken,
    /** Calls the stand-in directly, with the token. */
    async request(path, init = {}) {
      const headers = { Authorization: `Bearer ${readToken()}`, ...(init.headers ?? {}) };
      const answer = await fetch(`http://127.0.0.1:${port}${path}`, { ...init, headers });
      const text = await answer.text();
      if (!answer.ok) throw new Error(`${init.method ?? 'GET'} ${path} answered ${answer.status}: ${text}`);
      return text ? JSON.parse(text) : null;
    },
    /** Asks for `path` until its answer satisfies `ready`: a save the page made lands a moment after the page shows it. */
    async requestWhen(path, ready, what) {
      const until = Date.now() + 15_000;
      for (;;) {
        const answer = await this.request(path);
        if (ready(answer)) return answer;
        if (Date.now() > until) throw new Error(`${path} never showed ${what}: ${JSON.stringify(answer)}`);
        await new Promise((done) => setTimeout(done, 200));
      }
    },
    output: () => output,
    pause: halt,
    resume: launch,
    async stop() {
      await halt();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/**
 * The desktop shell's bridge as the page sees it. Commands are answered here in Node, so a test can
 * script them: `tolved_token` reads the stand-in's token file afresh on every call, as the shell
 * does; `backend_health` and `restart_backend` answer what `health` gives; every call is recorded.
 */
export class FakeShell {
  constructor(sim) {
    this.sim = sim;
    this.calls = [];
    this.health = () => ({ status: 'running', error: null, log_tail: [] });
    this.onRestart = () => {};
    /** What the folder dialog answers: a path, or null as when the user cancels. */
    this.dialogAnswer = null;
  }

  callsOf(name) {
    return this.calls.filter((call) => call.name === name);
  }

  async handle(name, args) {
    this.calls.push({ name, args, at: Date.now() });
    switch (name) {
      case 'tolved_token':
        if (!this.sim) throw 'read tolved_token.json: no such file';
        return this.sim.readToken();
      case 'backend_is_local':
        return true;
      case 'backend_health':
        return this.health();
      case 'restart_backend':
        await this.onRestart();
        return this.health();
      case 'install_update':
        // The desktop shell never replaces the installation itself on this platform.
        throw 'not supported here';
      case 'set_taskbar_attention':
      case 'open_in_editor':
      case 'quit_app':
      case 'openUrl':
      case 'setTheme':
      case 'setBackgroundColor':
      case 'openPath':
      case 'revealPath':
        return null;
      case 'openDialog':
        return this.dialogAnswer;
      case 'appInfo':
        return { name: 'Quillmoor', version: '0.0.0-e2e' };
      default:
        throw `unknown command: ${name}`;
    }
  }

  async install(context) {
    await context.exposeBinding('__quillmoorShell', (_source, name, args) => this.handle(name, args));
    await context.addInitScript(pageBridge);
  }
}

/** Run in the page before its own scripts: the shell's bridge object, each call sent on through `__quillmoorShell`. */
export function pageBridge() {
  const call = (name, args) => window.__quillmoorShell(name, args ?? {});
  window.__QUILLMOOR__ = {
    invoke: (command, args) => call(command, args),
    openUrl: (url) => call('openUrl', { url }),
    setTheme: (theme) => call('setTheme', { theme }),
    setBackgroundColor: (hex) => call('setBackgroundColor', { hex }),
    appInfo: () => call('appInfo'),
    openPath: (path) => call('openPath', { path }),
    revealPath: (path) => call('revealPath', { path }),
    openDialog: (options) => call('openDialog', options),
  };
}

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

let sharedServer = null;

/** The static server shared by every test of a run (tests running side by side start it once); run.mjs closes it. */
export function staticServer() {
  sharedServer ??= startStaticServer();
  return sharedServer;
}

export async function closeStaticServer() {
  const server = sharedServer;
  sharedServer = null;
  if (server) await (await server).close();
}

/**
 * Runs `body` against a fresh stand-in and a fresh browser page with the bridge installed.
 * Options: `shell: false` leaves the bridge out (a plain browser); `seedDemo` seeds demo agents;
 * `colorScheme` sets the emulated system preference; `timezoneId` the browser's time zone; `simArgs`
 * adds command-line flags of the stand-in.
 */
export async function withApp(options, body) {
  if (typeof options === 'function') [options, body] = [{}, options];
  const server = await staticServer();
  const sim = await startSim({ allowOrigin: server.origin, seedDemo: options.seedDemo, speed: options.speed, args: options.simArgs });
  let browser = null;
  try {
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      // localhost too: sign-in pages send the browser back to the service's loopback address under that name.
      args: [...CHROMIUM_ARGS, `--host-rules=MAP ${DESKTOP_SERVICE} 127.0.0.1:${sim.port}, MAP localhost:9410 127.0.0.1:${sim.port}`],
    });
    const context = await browser.newContext({
      viewport: { width: 1280, height: 800 },
      colorScheme: options.colorScheme ?? 'dark',
      timezoneId: options.timezoneId,
    });
    const shell = options.shell === false ? null : new FakeShell(sim);
    if (shell) await shell.install(context);
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (message) => {
      // Failed loads are reported below with their address.
      if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) {
        problems.push(`console error: ${message.text()}`);
      }
    });
    page.on('response', (response) => {
      // The service answers 404 for an agent's usage until it has a turn recorded today.
      if (response.status() === 404 && /\/agents\/[^/]+\/usage\?/.test(response.url())) return;
      if (response.status() >= 400) problems.push(`${response.status()} for ${response.url()}`);
    });
    const app = {
      page,
      sim,
      shell,
      origin: server.origin,
      problems,
      goto: (path) => page.goto(server.origin + path),
      async screenshot(name) {
        mkdirSync(resultsDir, { recursive: true });
        const path = join(resultsDir, `${name}.png`);
        await page.screenshot({ path });
        return path;
      },
    };
    await body(app);
  } catch (error) {
    const log = sim.output().trim();
    if (log) error.message += `\n--- service stand-in output ---\n${log.split('\n').slice(-20).join('\n')}`;
    throw error;
  } finally {
    await browser?.close();
    await sim.stop();
  }
}

const registered = [];

/** Registers an end-to-end test; run.mjs runs every registered test in order. */
export function test(name, run) {
  registered.push({ name, run });
}

export function registeredTests() {
  return registered;
}

// ------------------------------------------------------------------------------ accessibility

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

/** The rule sets checked: WCAG 2.0 to 2.2, levels A and AA, and axe's best practices. */
const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'];

function excepted(rule, target, label) {
  return A11Y_EXCEPTIONS.find(
    (entry) => entry.rule === rule && target.includes(entry.target) && (!entry.labels || entry.labels.test(label)),
  );
}

/**
 * Runs axe-core over the page as it stands and fails on any serious or critical finding that the
 * exception list (a11yExceptions.mjs) does not cover. Every finding, whatever its impact, is saved
 * to test-results/a11y/<label>.json for review. Animations are held still while it runs (reduced
 * motion) and transitions under way are run to their end, so colours are measured at rest rather
 * than halfway through a pulse or a fade; the page's own reduced-motion setting is given back
 * afterwards.
 *
 * Usage from any e2e test: `await expectNoSeriousA11yViolations(page, 'settings: general tab, dark')`.
 */
export async function expectNoSeriousA11yViolations(page, label) {
  const reduced = await page.evaluate(() => matchMedia('(prefers-reduced-motion: reduce)').matches);
  if (!reduced) await page.emulateMedia({ reducedMotion: 'reduce' });
  let violations;
  try {
    // Transitions already under way keep their length; they are run to their end state.
    await page.evaluate(async () => {
      for (const animation of document.getAnimations()) {
        if (animation instanceof CSSTransition) animation.finish();
      }
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    });
    if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
    violations = await page.evaluate(
      (tags) => window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] }).then((r) => r.violations),
      AXE_TAGS,
    );
  } finally {
    if (!reduced) await page.emulateMedia({ reducedMotion: null });
  }
  const found = violations.flatMap((violation) =>
    violation.nodes.map((node) => ({
      rule: violation.id,
      impact: node.impact ?? violation.impact,
      help: violation.help,
      target: node.target.flat().join(' '),
      summary: node.failureSummary,
    })),
  );
  const file = join(resultsDir, 'a11y', `${label.replace(/[^\w-]+/g, '-')}.json`);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, JSON.stringify(found, null, 2));
  const failing = found.filter(
    (entry) => (entry.impact === 'serious' || entry.impact === 'critical') && !excepted(entry.rule, entry.target, label),
  );
  if (failing.length > 0) {
    const lines = failing.map((entry) => `  ${entry.impact} ${entry.rule} (${entry.help}) at ${entry.target}\n    ${entry.summary?.replace(/\n/g, '\n    ')}`);
    throw new Error(`accessibility: ${failing.length} serious or critical finding(s) on "${label}":\n${lines.join('\n')}`);
  }
  return found;
}
