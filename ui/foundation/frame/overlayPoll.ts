/** Delay before the n-th status poll (0-based): 1, 2, 4, 8 seconds, then every 15 seconds. */
export function overlayPollDelay(index: number): number {
  const ramp = [1000, 2000, 4000, 8000];
  return index < ramp.length ? ramp[index] : 15000;
}

export interface OverlayPollDeps {
  /** Asks the gateway how the workspace is doing; gives true when its answer says `ready`. */
  isReady(): Promise<boolean>;
  reload(): void;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

/**
 * Polls the gateway while the start-up overlay shows and reloads the page once the workspace is
 * ready. Failed polls and other answers are ignored. The returned function stops polling.
 */
export function startOverlayPolling(deps: OverlayPollDeps): () => void {
  let stopped = false;
  let timer: unknown = null;
  const schedule = (index: number) => {
    timer = deps.setTimer(async () => {
      timer = null;
      const ready = await deps.isReady().catch(() => false);
      if (stopped) return;
      if (ready) deps.reload();
      else schedule(index + 1);
    }, overlayPollDelay(index));
  };
  schedule(0);
  return () => {
    stopped = true;
    if (timer !== null) deps.clearTimer(timer);
  };
}

/** The gateway's own status endpoint, on the page's origin (it is not part of the service). */
export async function gatewayReportsReady(): Promise<boolean> {
  const response = await fetch('/_env/status', { cache: 'no-store', credentials: 'same-origin' });
  if (!response.ok) return false;
  const body: unknown = await response.json();
  return typeof body === 'object' && body !== null && (body as { state?: unknown }).state === 'ready';
}
