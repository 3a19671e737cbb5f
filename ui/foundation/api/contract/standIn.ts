// Global set-up of the catalogue's contract test: one stand-in service on a free loopback port for
// the whole run. The interface's service address is a build setting, so pointing it at that port
// here reaches every module the test imports.

import type { TestProject } from 'vitest/node';
import { startSim } from '../../../e2e/harness.mjs';

declare module 'vitest' {
  export interface ProvidedContext {
    standIn: { base: string; token: string };
  }
}

export default async function setup(project: TestProject) {
  const sim = await startSim({ speed: 0 });
  process.env.TOLVE_API_BASE = sim.base;
  project.provide('standIn', { base: sim.base, token: sim.readToken() });
  return async () => {
    await sim.stop();
  };
}
