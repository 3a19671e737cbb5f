import type { ReactNode } from 'react';

/** What a row is doing: working, waiting for the user, or holding messages not read yet. */
export function RowMarks({ running = false, waiting = false, unread = false }: { running?: boolean; waiting?: boolean; unread?: boolean }) {
  if (waiting) return <span className="column-mark is-waiting" role="img" aria-label="Waiting for you" title="Waiting for you" />;
  if (running) return <span className="column-mark is-running pulse" role="img" aria-label="Working" title="Working" />;
  if (unread) return <span className="column-mark is-unread" role="img" aria-label="New messages" title="New messages" />;
  return null;
}

/** The mark of a Telegram or WhatsApp conversation. */
export function ChannelIcon({ channel }: { channel: 'telegram' | 'whatsapp' }) {
  return (
    <svg className={`column-channel is-${channel}`} viewBox="0 0 24 24" width="16" height="16" aria-hidden="true">
      {channel === 'telegram' ? (
        <path fill="currentColor" d="M21.5 4.2 2.9 11.4c-1 .4-1 1.6.1 1.9l4.7 1.5 1.8 5.5c.3.8 1.3 1 1.9.4l2.6-2.5 4.9 3.6c.7.5 1.7.1 1.9-.7l3-14.8c.2-1-.8-1.8-1.7-1.4zM9.7 14.6l-.4 3.6-1.3-4 9.3-6.2-7.6 6.6z" />
      ) : (
        <path fill="currentColor" d="M12 2.5a9.4 9.4 0 0 0-8.1 14.2L2.5 21.5l4.9-1.3A9.4 9.4 0 1 0 12 2.5zm0 1.8a7.6 7.6 0 1 1-3.9 14.1l-.3-.2-2.8.8.8-2.7-.2-.3A7.6 7.6 0 0 1 12 4.3zm-3 3.6c-.2 0-.5.1-.7.3-.3.3-1 1-1 2.3s1 2.7 1.2 2.9c.1.2 2 3.2 5 4.3 2.5 1 3 .8 3.5.7.6 0 1.8-.7 2-1.4.3-.7.3-1.3.2-1.4l-.5-.3-1.8-.9c-.3-.1-.4-.1-.6.1l-.8 1c-.2.2-.3.2-.6.1a6.3 6.3 0 0 1-3-2.6c-.2-.4.2-.4.7-1.3.1-.2 0-.3 0-.5l-.8-2c-.2-.5-.4-.4-.6-.4h-.5z" />
      )}
    </svg>
  );
}

/** A foldable group heading: its label, count and, while folded, whether any of its rows runs. */
export function FoldHeader({ label, count, folded, running, onToggle, controls }: {
  label: ReactNode;
  count: number;
  folded: boolean;
  running: boolean;
  onToggle: () => void;
  controls: string;
}) {
  return (
    <h3 className="column-group-head">
      <button type="button" aria-expanded={!folded} aria-controls={controls} onClick={onToggle}>
        <span className={folded ? 'column-chevron is-folded' : 'column-chevron'} aria-hidden="true" />
        <span className="column-group-label">{label}</span>
        <span className="column-group-count">{count}</span>
        {folded && running && <RowMarks running />}
      </button>
    </h3>
  );
}
