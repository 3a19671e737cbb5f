import { useState, type MouseEvent } from 'react';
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

function openTroubleshooting(event: MouseEvent<HTMLAnchorElement>) {
  event.preventDefault();
  void openExternalUrl(TROUBLESHOOTING_URL);
}

export function EngineFailedScreen({ health, onRetry }: { health: HealthRecord | null; onRetry: () => Promise<void> }) {
  const [retrying, setRetrying] = useState(false);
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
        <h1 id="engine-failed-heading">Quillmoor’s engine didn’t start</h1>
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

export function WorkspaceUnreachableScreen({ onRetry }: { onRetry: () => void }) {
  return (
    <main className="frame-screen">
      <section className="frame-card" aria-labelledby="workspace-heading">
        <h1 id="workspace-heading">We can’t reach your workspace right now.</h1>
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
