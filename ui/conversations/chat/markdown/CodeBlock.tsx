import { useEffect, useRef, useState } from 'react';
import { promptedLines } from '../markdownText';

type CopyState = 'idle' | 'copied' | 'failed';
const COPY_LABELS: Record<CopyState, string> = { idle: 'Copy', copied: 'Copied', failed: 'Copy failed' };

/** Copies text and shows the outcome for 1.5 seconds. */
export function useCopy(): [CopyState, (text: string) => void] {
  const [state, setState] = useState<CopyState>('idle');
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  const copy = (text: string) => {
    const show = (next: CopyState) => {
      setState(next);
      window.clearTimeout(timer.current);
      timer.current = window.setTimeout(() => setState('idle'), 1500);
    };
    const clipboard = navigator.clipboard;
    if (!clipboard) {
      show('failed');
      return;
    }
    clipboard.writeText(text).then(
      () => show('copied'),
      () => show('failed'),
    );
  };
  return [state, copy];
}

/** A fenced code block in chrome colours, with its language, a copy button and shell prompts. */
export function CodeBlock({ language, code }: { language: string; code: string }) {
  const [copyState, copy] = useCopy();
  const lines = promptedLines(code, language);
  const prompted = lines.some((l) => l.prompt);
  return (
    <figure className="code-block chrome">
      <figcaption className="code-block-head">
        <span className="code-block-lang">{language || 'text'}</span>
        <button
          type="button"
          className="code-block-copy"
          aria-label={copyState === 'idle' ? 'Copy code' : COPY_LABELS[copyState]}
          onClick={() => copy(code.replace(/\n$/, ''))}
        >
          {COPY_LABELS[copyState]}
        </button>
      </figcaption>
      <pre>
        <code className={language ? `language-${language}` : undefined}>
          {prompted
            ? lines.map((line, i) => (
                <span key={i} className="code-line">
                  {line.prompt && (
                    <span className="code-prompt" aria-hidden="true" data-prompt={line.prompt}>
                      {line.prompt}{' '}
                    </span>
                  )}
                  {line.text}
                  {'\n'}
                </span>
              ))
            : code.replace(/\n$/, '')}
        </code>
      </pre>
    </figure>
  );
}
