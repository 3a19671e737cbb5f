// Types of the harness pieces that TypeScript code uses (the catalogue's contract test).

export interface StandIn {
  port: number;
  dataDir: string;
  /** http://127.0.0.1:<port> */
  base: string;
  readToken(): string;
  /** Calls the stand-in directly, with the token; throws on a failed status. */
  request(path: string, init?: RequestInit): Promise<unknown>;
  output(): string;
  /** Ends the process (every connection drops), keeping its port and data. */
  pause(): Promise<void>;
  /** Starts it again after `pause()`. */
  resume(): Promise<void>;
  stop(): Promise<void>;
}

export function startSim(options?: { allowOrigin?: string; seedDemo?: boolean; speed?: number; args?: string[] }): Promise<StandIn>;

/**
 * Runs axe-core over the page and throws on any serious or critical finding not listed in
 * a11yExceptions.mjs; every finding is saved to test-results/a11y/<label>.json.
 */
export function expectNoSeriousA11yViolations(
  page: import('playwright-core').Page,
  label: string,
): Promise<{ rule: string; impact: string; help: string; target: string; summary: string }[]>;
