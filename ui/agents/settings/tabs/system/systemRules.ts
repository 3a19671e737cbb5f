// The System tab's own small rules: the Claude Code updater's lines and the hidden switch for
// developer mode on the version text.

import type { ClaudeUpdateAnswer, ClaudeUpdateCheck } from '../../../../foundation/api/types';

export interface ClaudeUpdaterInputs {
  loading: boolean;
  updating: boolean;
  check: ClaudeUpdateCheck | null;
  /** The answer of the last update the user ran here. */
  result: ClaudeUpdateAnswer | null;
}

export interface ClaudeUpdaterView {
  installed: string;
  /** The newer version offered with "Update", or null. */
  available: string | null;
  /** The lines under the heading, in order; `error` ones draw as failures. */
  lines: Array<{ text: string; error: boolean }>;
  /** The updater's own output, behind "Show updater output". */
  output: string | null;
}

export const CLAUDE_UPDATING = 'Downloading and installing Claude Code. This can take a minute — you can leave this open.';

export function claudeUpdaterView({ loading, updating, check, result }: ClaudeUpdaterInputs): ClaudeUpdaterView {
  const installed = check?.installed ?? null;
  const unavailable = check?.latest == null && !!check?.error;
  const lines: ClaudeUpdaterView['lines'] = [];
  const say = (text: string, error = false) => lines.push({ text, error });
  let output: string | null = null;
  if (updating) say(CLAUDE_UPDATING);
  if (!updating && result) {
    if (result.updated) say(`Updated to v${result.to}.`);
    else {
      say(result.error || 'Update ran but the version did not change.', true);
      output = result.output || null;
    }
  }
  if (!loading && !updating && !result && installed && !check?.updateAvailable && !unavailable) say('Up to date.');
  if (!loading && !updating && unavailable) say('Couldn’t check for a newer version right now.', true);
  if (!loading && !installed) say('Quillmoor couldn’t find the Claude Code CLI on this machine.', true);
  return {
    installed: loading ? 'Checking…' : installed ? `v${installed}` : 'Not installed',
    available: !loading && check?.updateAvailable && check.latest ? check.latest : null,
    lines,
    output,
  };
}

/** Clicks on the version text that count towards the developer-mode switch. */
export interface VersionClicks {
  count: number;
  at: number;
}

export const VERSION_CLICKS_NEEDED = 7;
const VERSION_CLICK_GAP_MS = 2_000;

/** Counts a click; seven in a row, each within two seconds of the one before, toggle developer mode. */
export function countVersionClick(previous: VersionClicks, now: number): { clicks: VersionClicks; toggle: boolean } {
  const count = now - previous.at <= VERSION_CLICK_GAP_MS ? previous.count + 1 : 1;
  if (count >= VERSION_CLICKS_NEEDED) return { clicks: { count: 0, at: now }, toggle: true };
  return { clicks: { count, at: now }, toggle: false };
}
