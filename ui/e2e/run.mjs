// Runs every ui/e2e/*.e2e.mjs file's tests, side by side on a machine with cores to spare, and ends with "N passed, N failed".
// Usage (from ui/): [E2E_JOBS=n] node e2e/run.mjs [name filter]
import { readdirSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { closeStaticServer, registeredTests } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const filter = process.argv[2] ?? '';

for (const file of readdirSync(here).filter((name) => name.endsWith('.e2e.mjs')).sort()) {
  await import(pathToFileURL(join(here, file)).href);
}

// Each test has its own stand-in and browser, so tests can run side by side (E2E_JOBS). A browser
// keeps about a core busy, so by default one test runs per two cores.
const jobs = Math.max(1, Number.parseInt(process.env.E2E_JOBS ?? '', 10) || Math.floor(availableParallelism() / 2));
const queue = registeredTests().filter(({ name }) => !filter || name.includes(filter));

let passed = 0;
let failed = 0;
async function worker() {
  for (let next = queue.shift(); next; next = queue.shift()) {
    const { name, run } = next;
    const started = Date.now();
    try {
      await run();
      passed += 1;
      console.log(`✓ ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    } catch (error) {
      failed += 1;
      console.log(`✗ ${name}\n${String(error?.stack ?? error).replace(/^/gm, '    ')}`);
    }
  }
}
await Promise.all(Array.from({ length: jobs }, worker));
await closeStaticServer();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
