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

export function startSim(options?: { allowOrigin?: string; seedDemo?: boolean; speed?: number }): Promise<StandIn>;
