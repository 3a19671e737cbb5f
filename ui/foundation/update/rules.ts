// What the update views show, read from the service's update status record: whether an update is
// ready to install, the outcome notice of the last update, what the banner offers and the lines of
// the update panel. Pure functions of the record (and of what the user dismissed).

import type { UpdateStatus } from '../api/types';

export const CHECK_FAILED = 'Couldn’t check for updates right now.';
export const PREPARE_FAILED = 'Couldn’t get the update ready. Nothing was changed.';
export const HANDOVER_FAILED = 'Couldn’t start the update. Nothing was changed.';
export const RETRY_FAILED = 'Couldn’t start the download. Try again in a moment.';

/** Ready to install: this installation can update itself and the latest release is downloaded. */
export function isReadyToInstall(status: UpdateStatus | null): boolean {
  if (!status || status.installable !== true || status.state !== 'available' || !status.latest) return false;
  return status.download?.state === 'ready' && status.download.version === status.latest;
}

/** The release notes' address when it is a web address (any letter case), else null. */
export function usableNotesUrl(address: unknown): string | null {
  return typeof address === 'string' && /^https?:\/\//i.test(address) ? address : null;
}

const DID_NOT_START = ' The new version didn’t start properly.';
const REASON_SENTENCES: Readonly<Record<string, string>> = {
  agents_missing: ' Some agents didn’t start on the new version.',
  not_healthy: DID_NOT_START,
  boot_failed: DID_NOT_START,
  boot_error: DID_NOT_START,
  wrong_version: DID_NOT_START,
  low_disk: ' There wasn’t enough free disk space.',
};

/** The sentence that explains a failed update's reason, with its leading space; empty when none. */
export function reasonSentence(reason: string | undefined): string {
  return reason !== undefined && Object.prototype.hasOwnProperty.call(REASON_SENTENCES, reason) ? REASON_SENTENCES[reason] : '';
}

export interface OutcomeNotice {
  text: string;
  /** Identifies this outcome: "{version}|{finished at}". */
  key: string;
  state: string;
  reason: string | undefined;
}

/** The notice about the last update's outcome, or null when there is none to tell. */
export function outcomeNotice(status: UpdateStatus | null): OutcomeNotice | null {
  const result = status?.last_result;
  if (!status || !result?.version || !result.state) return null;
  const version = result.version;
  const installed = status.installed;
  // An outcome is stale once the installation has moved on from the version it concerns.
  const concerns = result.state === 'done' ? version : result.from_version;
  const stale = result.from_version !== undefined && concerns !== installed;
  const reason = reasonSentence(result.reason);
  let text: string;
  switch (result.state) {
    case 'done':
      text = `Quillmoor updated to ${version}.`;
      break;
    case 'rolled_back':
      text = `The update to ${version} didn’t work, so Quillmoor went back to ${installed ?? 'the previous version'}.${reason}`;
      break;
    case 'rollback_failed':
      text = `The update to ${version} didn’t work, and Quillmoor couldn’t go back to the previous version by itself. Install Quillmoor again by hand to fix it.`;
      break;
    case 'failed':
      text = `The update to ${version} couldn’t be installed, so nothing changed.${reason}`;
      break;
    default:
      return null;
  }
  if (stale && result.state !== 'rollback_failed') return null;
  return { text, key: `${version}|${result.finished_at ?? ''}`, state: result.state, reason: result.reason };
}

/** Failures the panel explains but the banner keeps quiet about: nothing the user must act on. */
const QUIET_FAILURE_REASONS = new Set([
  'low_disk',
  'file_changed',
  'no_rollback_installer',
  'probe_failed',
  'cannot_restart',
  'helper_start_failed',
  'interrupted',
  'internal',
]);

/** The outcome notice the banner shows: not while an update is ready, and not once it was dismissed. */
export function bannerOutcome(status: UpdateStatus | null, seenKey: string | null): OutcomeNotice | null {
  if (!status || isReadyToInstall(status)) return null;
  const notice = outcomeNotice(status);
  if (!notice) return null;
  if (notice.state === 'failed' && notice.reason !== undefined && QUIET_FAILURE_REASONS.has(notice.reason)) return null;
  return notice.key === seenKey ? null : notice;
}

/**
 * The version the banner offers: for an installation that updates itself, the latest release once
 * it is ready to install; otherwise an available latest release the user has not dismissed.
 */
export function offeredVersion(status: UpdateStatus | null, dismissed: string | null): string | null {
  if (!status) return null;
  if (status.installable === true) return isReadyToInstall(status) ? (status.latest ?? null) : null;
  return status.state === 'available' && status.latest && status.latest !== dismissed ? status.latest : null;
}

export type BannerView =
  | { kind: 'none' }
  | { kind: 'outcome'; text: string; key: string }
  /** Ready to install here: restart to update, or later. */
  | { kind: 'ready'; version: string }
  /** A newer release to read about, installed some other way. */
  | { kind: 'offer'; version: string };

export interface BannerInputs {
  status: UpdateStatus | null;
  /** The version whose banner the user dismissed. */
  dismissed: string | null;
  /** The key of the outcome notice the user dismissed. */
  outcomeSeen: string | null;
  /** The version the user postponed with "Later". */
  later: string | null;
}

/** What the update banner shows; the first match wins. */
export function bannerView({ status, dismissed, outcomeSeen, later }: BannerInputs): BannerView {
  const outcome = bannerOutcome(status, outcomeSeen);
  if (outcome) return { kind: 'outcome', text: outcome.text, key: outcome.key };
  const version = offeredVersion(status, dismissed);
  if (!version) return { kind: 'none' };
  if (isReadyToInstall(status)) return version === later ? { kind: 'none' } : { kind: 'ready', version };
  return { kind: 'offer', version };
}

/** The update panel's status line; `highlight` draws it as a badge. */
export function statusLine(status: UpdateStatus | null): { text: string; highlight: boolean } {
  const plain = (text: string) => ({ text, highlight: false });
  if (!status) return plain(CHECK_FAILED);
  switch (status.state) {
    case 'available':
      return status.latest ? { text: `Quillmoor ${status.latest} is ready.`, highlight: true } : plain(CHECK_FAILED);
    case 'up_to_date':
      return plain('You’re up to date.');
    case 'ahead':
      return plain(`You’re on ${status.installed ?? 'an unknown version'}, newer than the latest release (${status.latest ?? 'unknown'}).`);
    case 'unknown':
      if (status.reason === 'not_checked_yet') return plain('Not checked yet.');
      if (status.reason === 'no_platform') return plain('Updates for this computer aren’t published yet.');
      return plain(CHECK_FAILED);
    default:
      return plain(CHECK_FAILED);
  }
}

/** Why the panel offers no "Restart to update" (called only when the status is not ready to install). */
export function fallbackLine(status: UpdateStatus): string | null {
  if (status.installable_reason === 'not_replaceable') return 'Move Quillmoor to your Applications folder to update automatically.';
  if (status.installable_reason === 'external_backend') {
    return 'Quillmoor’s engine was started outside this app, so the app can’t restart it. Quit Quillmoor completely and open it again to update automatically.';
  }
  const download = status.download;
  if (status.installable !== true || !download) return null;
  if (download.state === 'downloading') return download.version ? `Downloading Quillmoor ${download.version}…` : 'Downloading the update…';
  if (download.state !== 'failed') return null;
  if (download.reason === 'no_rollback_installer') {
    return 'This update has to be installed by hand once, because this computer skipped a release. After that, updates install with one click.';
  }
  if (download.reason === 'rolled_back') return null;
  return 'Couldn’t download the update. Quillmoor will try again later.';
}

/** How far a running download is (0 to 1), when the service says. */
export function downloadProgress(status: UpdateStatus | null): number | null {
  const download = status?.download;
  return download?.state === 'downloading' && typeof download.progress === 'number' ? download.progress : null;
}

/** "Try again" is offered once for a latest release that was rolled back, while automatic checks are on. */
export function retryOffered(status: UpdateStatus | null): boolean {
  const result = status?.last_result;
  if (!status || !result || status.check !== true) return false;
  if (result.state !== 'rolled_back' && result.state !== 'rollback_failed') return false;
  return result.retry !== true && !!status.latest && result.version === status.latest && status.state === 'available';
}

/** "Last checked: {date and time}", or "Not checked yet" without a valid check time. */
export function lastCheckedText(checkedAt: string | undefined, format: (date: Date) => string): string {
  const date = checkedAt ? new Date(checkedAt) : null;
  if (!date || Number.isNaN(date.getTime())) return 'Not checked yet';
  return `Last checked: ${format(date)}`;
}
