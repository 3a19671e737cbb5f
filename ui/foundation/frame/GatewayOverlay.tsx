import { useEffect } from 'react';
import { useGatewayStore } from '../client';
import { gatewayReportsReady, startOverlayPolling } from './overlayPoll';
import './frame.css';

/**
 * Covers the window while the hosted workspace starts, and reloads the page once the gateway says
 * it is ready. The desktop build never leaves the `ok` state, so this draws nothing there.
 */
export function GatewayOverlay() {
  const state = useGatewayStore((store) => store.state);
  const showing = state.kind === 'starting';

  useEffect(() => {
    if (!showing) return;
    return startOverlayPolling({
      isReady: gatewayReportsReady,
      reload: () => window.location.reload(),
      setTimer: (run, ms) => window.setTimeout(run, ms),
      clearTimer: (handle) => window.clearTimeout(handle as number),
    });
  }, [showing]);

  if (state.kind !== 'starting') return null;
  return (
    <div className="frame-splash frame-splash--overlay" role="alertdialog" aria-modal="true" aria-labelledby="gateway-overlay-heading">
      <h1 id="gateway-overlay-heading" className="frame-splash__title pulse">
        {state.phase === 'restarting' ? 'Your workspace is restarting…' : 'Your workspace is starting…'}
      </h1>
      <p className="frame-splash__text">This page reloads by itself as soon as it is ready.</p>
    </div>
  );
}
