import { useEffect, useRef, useState, type MouseEvent } from 'react';
import type { HealthRecord } from '../shell';
import { openExternalUrl } from './openExternalUrl';
import { TROUBLESHOOTING_URL } from './routes';
import './frame.css';

export function LoadingScreen() {
  return (
    <main className="frame-splash" aria-busy="true">
      <p className="frame-splash__title pulse" role="status">
        Starting Quillmoor…
      </p>
    </main>
  );
}

/** Moves focus to a screen's heading when it appears, so screen readers announce the new screen. */
function useFocusedHeading(enabled: boolean) {
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    if (enabled) heading.current?.focus();
  }, [enabled]);
  return heading;
}

function openTroubleshooting(event: MouseEvent<HTMLAnchorElement>) {
  event.preventDefault();
  void openExternalUrl(TROUBLESHOOTING_URL);
}

interface ScreenFocus {
  /** False where the screen is shown as a sample among others (the component gallery). */
  takeFocus?: boolean;
}

export function EngineFailedScreen({
  health,
  onRetry,
  takeFocus = true,
}: { health: HealthRecord | null; onRetry: () => Promise<void> } & ScreenFocus) {
  const [retrying, setRetrying] = useState(false);
  const heading = useFocusedHeading(takeFocus);
  const lines = health?.log_tail ?? [];
  const retry = async () => {
    setRetrying(true);
    try {
      await onRetry();
    } finally {
      setRetrying(false);
    }
  };
  return (
    <main className="frame-screen">
      <section className="frame-card" aria-labelledby="engine-failed-heading">
        <h1 id="engine-failed-heading" ref={heading} tabIndex={-1}>Quillmoor’s engine didn’t start</h1>
        <p className="frame-card__text">
          The local backend that powers Quillmoor failed to start, so the app can’t connect. You can retry launching
          it below, or check the troubleshooting guide if it keeps happening.
        </p>
        {health?.error ? (
          <pre className="frame-card__error" aria-label="Error">
            {health.error}
          </pre>
        ) : null}
        {lines.length > 0 ? (
          <pre className="frame-card__log" aria-label="Recent engine output" tabIndex={0}>
            {lines.join('\n')}
          </pre>
        ) : null}
        <div className="frame-card__actions">
          <button type="button" className="button" onClick={retry} disabled={retrying}>
            {retrying ? 'Retrying…' : 'Retry'}
          </button>
          <a href={TROUBLESHOOTING_URL} onClick={openTroubleshooting}>
            Troubleshooting
          </a>
        </div>
      </section>
    </main>
  );
}

export function WorkspaceUnreachableScreen({ onRetry, takeFocus = true }: { onRetry: () => void } & ScreenFocus) {
  const heading = useFocusedHeading(takeFocus);
  return (
    <main className="frame-screen">
      <section className="frame-card" aria-labelledby="workspace-heading">
        <h1 id="workspace-heading" ref={heading} tabIndex={-1}>We can’t reach your workspace right now.</h1>
        <p className="frame-card__text">
          Quillmoor couldn’t connect to your workspace. Check your internet connection, then try again.
        </p>
        <div className="frame-card__actions">
          <button type="button" className="button" onClick={onRetry}>
            Retry
          </button>
        </div>
      </section>
    </main>
  );
}
