// Runs every ui/e2e/*.e2e.mjs file's tests, one after another, and ends with "N passed, N failed".
// Usage (from ui/): node e2e/run.mjs [name filter]
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { closeStaticServer, registeredTests } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const filter = process.argv[2] ?? '';

for (const file of readdirSync(here).filter((name) => name.endsWith('.e2e.mjs')).sort()) {
  await import(pathToFileURL(join(here, file)).href);
}

let passed = 0;
let failed = 0;
for (const { name, run } of registeredTests()) {
  if (filter && !name.includes(filter)) continue;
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
await closeStaticServer();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
