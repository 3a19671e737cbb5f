import { defineConfig } from 'vitest/config';

// The catalogue's contract test: every operation of `api` against a running stand-in service.
// It runs under Node (real fetch, FormData and WebSocket), apart from the unit tests.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['foundation/api/contract/*.contract.ts'],
    globalSetup: ['./foundation/api/contract/standIn.ts'],
    // Node 20 keeps its WebSocket client behind a flag; later versions have it on.
    execArgv: typeof WebSocket === 'undefined' ? ['--experimental-websocket'] : [],
    testTimeout: 30000,
    hookTimeout: 30000,
  },
});
