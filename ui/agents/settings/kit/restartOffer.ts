// When a section offers to restart the agent. The marks outlive single saves: a failed reload
// stays failed until the agent restarted, and each save that needs a restart shows a fresh banner.

import { useCallback, useState } from 'react';
import type { SaveOutcome } from '../config/saveOutcome';

export interface RestartMarks {
  shown: boolean;
  /** Changes with each banner shown, so each save gets a fresh one. */
  serial: number;
  reloadFailed: boolean;
  blockedBy: readonly string[];
}

export const NO_RESTART: RestartMarks = { shown: false, serial: 0, reloadFailed: false, blockedBy: [] };

export function marksAfterSave(marks: RestartMarks, outcome: SaveOutcome): RestartMarks {
  let next = marks;
  if (outcome.restartRequired) next = { ...next, shown: true, serial: marks.serial + 1 };
  if (outcome.reloadFailed) next = { ...next, reloadFailed: true };
  if (outcome.reloadFailed || outcome.applied) next = { ...next, blockedBy: outcome.blockedBy ?? [] };
  return next;
}

/** The agent restarted, or the service says nothing waits for a restart any more. */
export function marksAfterRestart(marks: RestartMarks): RestartMarks {
  return { ...NO_RESTART, serial: marks.serial };
}

export interface RestartOfferHandle {
  marks: RestartMarks;
  /** The banner is restarting the agent. */
  restarting: boolean;
  saved: (outcome: SaveOutcome) => void;
  settled: () => void;
  setRestarting: (busy: boolean) => void;
}

/** A section's restart offer; `RestartOffer` draws it. */
export function useRestartOffer(initial: RestartMarks = NO_RESTART): RestartOfferHandle {
  const [marks, setMarks] = useState(initial);
  const [restarting, setRestarting] = useState(false);
  const saved = useCallback((outcome: SaveOutcome) => setMarks((m) => marksAfterSave(m, outcome)), []);
  const settled = useCallback(() => setMarks(marksAfterRestart), []);
  return { marks, restarting, saved, settled, setRestarting };
}
