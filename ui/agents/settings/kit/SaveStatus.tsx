import { useState } from 'react';
import { saveOutcomeText } from '../config/saveOutcome';
import { RestartBanner } from './RestartBanner';
import type { SaveState } from './runners';

export interface SaveStatusProps {
  state: SaveState;
  /** The agent the save was for: with it, a change that needs a restart offers one. */
  slug?: string;
}

/**
 * The line under a saving control: "Saving…", else the error in red, else what the save did in
 * green, and the restart offer when the change waits for one.
 */
export function SaveStatus({ state, slug }: SaveStatusProps) {
  // The save whose restart is done; a later save that needs one shows a fresh offer.
  const [restartedAt, setRestartedAt] = useState<number | null>(null);
  const offerRestart = slug && state.savedAt !== null && state.outcome?.restartRequired && restartedAt !== state.savedAt;
  let line = null;
  if (state.saving) line = <p className="save-status">Saving…</p>;
  else if (state.error)
    line = (
      <p className="save-status is-error" role="alert">
        {state.error}
      </p>
    );
  else if (state.savedAt !== null) line = <p className="save-status is-saved">{saveOutcomeText(state.outcome)}</p>;
  return (
    <>
      <div className="save-status-line" aria-live="polite">
        {line}
      </div>
      {offerRestart && state.outcome && (
        <RestartBanner
          key={state.savedAt}
          slug={slug}
          reloadFailed={state.outcome.reloadFailed}
          blockedBy={state.outcome.blockedBy}
          onRestarted={() => setRestartedAt(state.savedAt)}
        />
      )}
    </>
  );
}
