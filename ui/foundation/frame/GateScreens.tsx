import { useEffect, useId, useRef, useState, type MouseEvent, type ReactNode, type Ref } from 'react';
import type { HealthRecord } from '../shell';
import { openExternalUrl } from './openExternalUrl';
import { TROUBLESHOOTING_URL } from './routes';
import './frame.css';

interface ScreenSample {
  /**
   * Shown as a sample among others (the component gallery): the screen is a region of that page
   * rather than its main landmark, its heading sits under the gallery's, and it takes no focus.
   */
  sample?: boolean;
}

/** The page's main landmark, or a plain region when the screen is a sample. */
function ScreenFrame({ sample, className, busy, children }: ScreenSample & { className: string; busy?: boolean; children: ReactNode }) {
  return sample ? (
    <div className={className} aria-busy={busy || undefined}>
      {children}
    </div>
  ) : (
    <main className={className} aria-busy={busy || undefined}>
      {children}
    </main>
  );
}

export function LoadingScreen({ sample = false }: ScreenSample) {
  return (
    <ScreenFrame sample={sample} className="frame-splash" busy>
      <p className="frame-splash__title pulse" role="status">
        Starting Quillmoor…
      </p>
    </ScreenFrame>
  );
}

/** The screen's heading: the page's first level, or the third as a sample under the gallery's sections. */
function ScreenHeading({ sample, id, focusRef, children }: ScreenSample & { id: string; focusRef: Ref<HTMLHeadingElement>; children: ReactNode }) {
  const Tag = sample ? 'h3' : 'h1';
  return (
    <Tag id={id} ref={focusRef} tabIndex={-1} className="frame-card__title">
      {children}
    </Tag>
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

export function EngineFailedScreen({ health, onRetry, sample = false }: { health: HealthRecord | null; onRetry: () => Promise<void> } & ScreenSample) {
  const [retrying, setRetrying] = useState(false);
  const heading = useFocusedHeading(!sample);
  const headingId = useId();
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
    <ScreenFrame sample={sample} className="frame-screen">
      <section className="frame-card" aria-labelledby={headingId}>
        <ScreenHeading sample={sample} id={headingId} focusRef={heading}>
          Quillmoor’s engine didn’t start
        </ScreenHeading>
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
    </ScreenFrame>
  );
}

export function WorkspaceUnreachableScreen({ onRetry, sample = false }: { onRetry: () => void } & ScreenSample) {
  const heading = useFocusedHeading(!sample);
  const headingId = useId();
  return (
    <ScreenFrame sample={sample} className="frame-screen">
      <section className="frame-card" aria-labelledby={headingId}>
        <ScreenHeading sample={sample} id={headingId} focusRef={heading}>
          We can’t reach your workspace right now.
        </ScreenHeading>
        <p className="frame-card__text">
          Quillmoor couldn’t connect to your workspace. Check your internet connection, then try again.
        </p>
        <div className="frame-card__actions">
          <button type="button" className="button" onClick={onRetry}>
            Retry
          </button>
        </div>
      </section>
    </ScreenFrame>
  );
}
