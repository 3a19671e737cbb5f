import type { ConnectionStatus } from './connectionStatus';

/** The connection at a glance: a green dot when all is well, a warning sign when it is not. */
export function ConnectionStatusCard({ status }: { status: ConnectionStatus }) {
  return (
    <section className={`connection-card is-${status.tone}`} aria-label="Connection status">
      {status.tone === 'good' ? (
        <span className="connection-dot" aria-hidden="true" />
      ) : (
        <svg className="connection-warning" viewBox="0 0 24 24" width="18" height="18" aria-hidden="true">
          <path d="M12 3 2 21h20L12 3Z" fill="none" stroke="currentColor" strokeWidth="2" strokeLinejoin="round" />
          <path d="M12 10v5M12 18v.5" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
        </svg>
      )}
      <div>
        <h3 className="connection-heading">{status.heading}</h3>
        <p className="connection-line">{status.line}</p>
      </div>
    </section>
  );
}
