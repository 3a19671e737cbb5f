import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'jsdom',
    include: ['{foundation,conversations,agents,beings,assets,pages}/**/*.test.{ts,tsx}'],
    setupFiles: ['./test/setup.ts'],
    restoreMocks: true,
    // A guard against hangs, not a speed check: rendering tests take seconds on a busy 2-core machine.
    testTimeout: 20_000,
  },
});
