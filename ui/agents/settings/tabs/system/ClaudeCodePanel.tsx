import { useCallback, useEffect, useId, useState } from 'react';
import { api } from '../../../../foundation/api';
import type { ClaudeUpdateAnswer, ClaudeUpdateCheck } from '../../../../foundation/api/types';
import { claudeUpdaterView } from './systemRules';

export type ClaudeUpdaterService = Pick<typeof api, 'getClaudeUpdateCheck' | 'claudeUpdate'>;

/** Claude Code's installed version, a newer one when there is, and its update. */
export function ClaudeCodePanel({ service = api }: { service?: ClaudeUpdaterService }) {
  const [check, setCheck] = useState<ClaudeUpdateCheck | null>(null);
  const [loading, setLoading] = useState(true);
  const [updating, setUpdating] = useState(false);
  const [result, setResult] = useState<ClaudeUpdateAnswer | null>(null);

  // These operations never throw: an unreachable service gives an answer with its error.
  const reload = useCallback(async () => setCheck(await service.getClaudeUpdateCheck()), [service]);
  useEffect(() => {
    let live = true;
    void service.getClaudeUpdateCheck().then((answer) => {
      if (!live) return;
      setCheck(answer);
      setLoading(false);
    });
    return () => {
      live = false;
    };
  }, [service]);

  const update = async () => {
    setResult(null);
    setUpdating(true);
    const answer = await service.claudeUpdate();
    setResult(answer);
    setUpdating(false);
    await reload();
  };

  const headingId = useId();
  const view = claudeUpdaterView({ loading, updating, check, result });
  return (
    <section className="update-panel" aria-labelledby={headingId}>
      <div className="update-panel-head">
        <h4 id={headingId} className="update-panel-title">
          Claude Code
        </h4>
        <span className="update-panel-version">{view.installed}</span>
        {view.available && (
          <>
            <span className="update-badge">v{view.available} available</span>
            <button type="button" className="button button--small" disabled={updating} onClick={() => void update()}>
              {updating ? 'Updating…' : 'Update'}
            </button>
          </>
        )}
      </div>
      <div aria-live="polite">
        {view.lines.map((line) => (
          <p key={line.text} className={line.error ? 'update-line is-error' : 'update-line'}>
            {line.text}
          </p>
        ))}
      </div>
      {view.output && (
        <details className="update-output">
          <summary>Show updater output</summary>
          <pre>{view.output}</pre>
        </details>
      )}
    </section>
  );
}
