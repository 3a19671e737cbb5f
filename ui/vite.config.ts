import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { pageHeadPlugin } from './foundation/frame/pageHead';
import { readdirSync, statSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';

const pagesRoot = resolve(__dirname, 'pages');

// Every HTML file under pages/ is one static page of the export (`/`, `/home/`, `/beings/`, …).
function htmlEntries(dir: string, found: Record<string, string> = {}): Record<string, string> {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) htmlEntries(path, found);
    else if (name.endsWith('.html')) found[relative(pagesRoot, path).replace(/\.html$/, '')] = path;
  }
  return found;
}

// The build settings of the interface are read from the environment at build time; the desktop
// build sets none of them.
const buildSettings = ['QUILLMOOR_TARGET', 'TOLVE_API_BASE', 'QUILLMOOR_APP_URL'] as const;

// Workers have no document: the Markdown parser's entity decoder takes its table-based form there
// instead of the one that decodes through a DOM element.
const workerEntityDecoder = {
  name: 'worker-entity-decoder',
  enforce: 'pre' as const,
  resolveId(id: string) {
    return id === 'decode-named-character-reference'
      ? resolve(__dirname, 'node_modules/decode-named-character-reference/index.js')
      : null;
  },
};

export default defineConfig({
  root: pagesRoot,
  base: '/',
  publicDir: false,
  plugins: [react(), pageHeadPlugin()],
  define: Object.fromEntries(
    buildSettings.map((name) => [`import.meta.env.${name}`, JSON.stringify(process.env[name] ?? '')]),
  ),
  worker: { plugins: () => [workerEntityDecoder] },
  build: {
    outDir: resolve(__dirname, 'dist'),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: { input: htmlEntries(pagesRoot) },
  },
  server: { port: 1420, strictPort: true, fs: { allow: [__dirname] } },
});
