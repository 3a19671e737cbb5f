// Prints how much JavaScript the first page (/home/) loads before it can run, in gzip bytes: its
// module scripts and everything they import statically (dynamic imports load later and are left
// out). Run from ui/ after a build: node scripts/report-size.mjs
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, posix, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const dist = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'dist');
const page = join(dist, 'home', 'index.html');
if (!existsSync(page)) {
  console.error(`No built first page at ${page}: run "npm run build" in ui/ first.`);
  process.exit(1);
}

/** Addresses (from the site root) of the page's module scripts. */
function pageScripts(html) {
  return [...html.matchAll(/<script\b[^>]*\btype="module"[^>]*\bsrc="([^"]+)"/g)].map((m) => m[1]);
}

/** Static imports of a built module: `import … from "x"`, `import "x"` and `export … from "x"`. */
export function staticImports(code) {
  const found = [];
  for (const m of code.matchAll(/(?:^|[;\s}])(?:import|export)\s*(?:[\w*{}\s,$]+?\s*from\s*)?["']([^"']+)["']/g)) {
    found.push(m[1]);
  }
  return found;
}

const seen = new Map();
const queue = pageScripts(readFileSync(page, 'utf8'));
while (queue.length > 0) {
  const address = queue.shift();
  if (seen.has(address) || !address.startsWith('/')) continue;
  const code = readFileSync(join(dist, address), 'utf8');
  seen.set(address, { raw: Buffer.byteLength(code), gzip: gzipSync(code, { level: 9 }).length });
  for (const specifier of staticImports(code)) {
    if (specifier.startsWith('.')) queue.push(posix.join(posix.dirname(address), specifier));
    else if (specifier.startsWith('/')) queue.push(specifier);
  }
}

const total = [...seen.values()].reduce((sum, file) => ({ raw: sum.raw + file.raw, gzip: sum.gzip + file.gzip }), {
  raw: 0,
  gzip: 0,
});
for (const [address, size] of [...seen].sort((a, b) => b[1].gzip - a[1].gzip)) {
  console.log(`  ${String(size.gzip).padStart(8)} B gzip  ${address}`);
}
console.log(`first page /home/ JavaScript: ${total.gzip} bytes gzip (${total.raw} bytes raw, ${seen.size} files)`);
