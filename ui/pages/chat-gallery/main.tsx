import { useEffect, useSyncExternalStore } from 'react';
import { APPEARANCES, APPEARANCE_LABELS } from '../../foundation/frame/appearance';
import { chatStore } from '../../foundation/frame/chatStore';
import { EngineFailedScreen, LoadingScreen, WorkspaceUnreachableScreen } from '../../foundation/frame/GateScreens';
import { mountPage } from '../../foundation/frame/PageFrame';
import { PALETTE_TOKENS, SEMANTIC_TOKENS } from '../../foundation/theme/tokens';
import { useChatStore } from '../../conversations/store/useChatStore';
import { BeingsGallery } from '../../beings/BeingsGallery';
import './gallery.css';

const sampleHealth = {
  status: 'failed',
  error: 'tolved exited: exit code: 1',
  log_tail: [
    'Traceback (most recent call last):',
    '  File "tolved/__main__.py", line 12, in <module>',
    'OSError: [Errno 98] address already in use: 127.0.0.1:9410',
  ],
};

function AppearancePicker() {
  const appearance = useSyncExternalStore(chatStore.subscribe, chatStore.appearance);
  return (
    <fieldset className="gallery__row" style={{ border: 0, padding: 0, margin: 0 }}>
      <legend className="visually-hidden">Appearance</legend>
      {APPEARANCES.map((choice) => (
        <label key={choice}>
          <input
            type="radio"
            name="appearance"
            value={choice}
            checked={appearance === choice}
            onChange={() => useChatStore.getState().setAppearance(choice)}
          />{' '}
          {APPEARANCE_LABELS[choice]}
        </label>
      ))}
    </fieldset>
  );
}

function Swatches({ tokens }: { tokens: readonly string[] }) {
  return (
    <div className="gallery__swatches">
      {tokens.map((token) => (
        <div key={token} className="gallery__swatch">
          <div className="gallery__chip" style={{ background: `var(--${token})` }} />
          <code>{token}</code>
        </div>
      ))}
    </div>
  );
}

function Gallery() {
  useEffect(() => chatStore.load(), []);
  return (
    <main className="gallery">
      <header className="gallery__header">
        <h1>Component gallery</h1>
        <AppearancePicker />
      </header>
      <section aria-labelledby="g-buttons">
        <h2 id="g-buttons">Buttons</h2>
        <div className="gallery__row">
          <button type="button" className="button">
            Primary
          </button>
          <button type="button" className="button button--quiet">
            Quiet
          </button>
          <button type="button" className="button" disabled>
            Disabled
          </button>
          <a href="#g-buttons">A link</a>
          <code>inline code</code>
        </div>
      </section>
      <section aria-labelledby="g-semantic">
        <h2 id="g-semantic">Semantic colours</h2>
        <Swatches tokens={SEMANTIC_TOKENS.filter((token) => !token.startsWith('shadow'))} />
      </section>
      <section aria-labelledby="g-palette">
        <h2 id="g-palette">Palette</h2>
        <Swatches tokens={PALETTE_TOKENS} />
      </section>
      <section aria-labelledby="g-chrome">
        <h2 id="g-chrome">Chrome region</h2>
        <div className="chrome" style={{ padding: 16, borderRadius: 'var(--radius-md)' }}>
          <p style={{ margin: 0 }}>
            Chrome text <span style={{ color: 'var(--text-muted)' }}>and muted text</span>{' '}
            <span style={{ color: 'var(--text-accent)' }}>with an accent</span>
          </p>
        </div>
      </section>
      <section aria-labelledby="g-gate">
        <h2 id="g-gate">Start-up screens</h2>
        <div className="gallery__row" style={{ alignItems: 'stretch', flexDirection: 'column' }}>
          <div className="gallery__screen">
            <LoadingScreen sample />
          </div>
          <div className="gallery__screen">
            <EngineFailedScreen health={sampleHealth} onRetry={() => new Promise((done) => setTimeout(done, 1500))} sample />
          </div>
          <div className="gallery__screen">
            <WorkspaceUnreachableScreen onRetry={() => {}} sample />
          </div>
        </div>
      </section>
      <BeingsGallery />
    </main>
  );
}

mountPage(<Gallery />);
