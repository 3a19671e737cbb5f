// The pull requests a chat mentions, and how the strip above the chat words their state.

import type { ChatMessage } from '../timeline/types';

export const PULL_REQUEST_MESSAGES = 30;
export const PULL_REQUEST_MAX = 20;

const ADDRESS = /https?:\/\/github\.com\/([A-Za-z0-9](?:[A-Za-z0-9-]{0,38}))\/([A-Za-z0-9._-]{1,100})\/pull\/(\d{1,7})(?!\d)/g;

/** The pull-request addresses of the last 30 messages, newest first, each once, at most 20. */
export function pullRequestMentions(messages: readonly ChatMessage[]): string[] {
  const found: string[] = [];
  for (const message of messages.slice(-PULL_REQUEST_MESSAGES).reverse()) {
    const texts = [message.content, message.streamingContent].filter((t): t is string => !!t);
    const inMessage: string[] = [];
    for (const text of texts) {
      for (const match of text.matchAll(ADDRESS)) {
        inMessage.push(`https://github.com/${match[1]}/${match[2]}/pull/${match[3]}`);
      }
    }
    // Within one message the later mention is the newer one.
    for (const address of inMessage.reverse()) {
      if (!found.includes(address)) found.push(address);
      if (found.length === PULL_REQUEST_MAX) return found;
    }
  }
  return found;
}

export interface PullRequestChecks {
  passed?: number;
  failed?: number;
  pending?: number;
  skipped?: number;
}

/** One pull request as the service reports it. */
export interface PullRequestStatus {
  ref: string;
  repo?: string;
  number?: number;
  url?: string;
  title?: string | null;
  /** False when GitHub has no such pull request (or the login cannot see it). */
  found?: boolean;
  /** False when the service could not ask GitHub. */
  available?: boolean;
  error?: string | null;
  state?: 'open' | 'merged' | 'closed' | null;
  draft?: boolean;
  checks?: PullRequestChecks | null;
  conflicts?: boolean;
  review?: 'approved' | 'changes_requested' | 'review_required' | null;
  last_error?: string | null;
  fetched_at?: string | null;
}

export type PullRequestTone = 'ok' | 'fail' | 'run' | 'done' | 'quiet';

export interface PullRequestView {
  number: string;
  label: string;
  tone: PullRequestTone;
  tooltip: string;
  /** The dot pulses while checks run. */
  pulsing: boolean;
}

const count = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

function stateLabel(pr: PullRequestStatus): { label: string; tone: PullRequestTone } {
  if (!pr.state) {
    if (pr.found === false) return { label: 'Not found', tone: 'quiet' };
    if (pr.error || pr.available === false) return { label: 'Status unavailable', tone: 'quiet' };
    return { label: 'Checking…', tone: 'quiet' };
  }
  if (pr.state === 'merged') return { label: 'Merged', tone: 'done' };
  if (pr.state === 'closed') return { label: 'Closed', tone: 'quiet' };
  const checks = pr.checks ?? {};
  const [failed, pending, passed] = [checks.failed ?? 0, checks.pending ?? 0, checks.passed ?? 0];
  let result: { label: string; tone: PullRequestTone };
  if (failed > 0) result = { label: `${count(failed, 'check')} failed`, tone: 'fail' };
  else if (pending > 0) result = { label: `${count(pending, 'check')} running`, tone: 'run' };
  else if (passed > 0) result = { label: 'Checks passed', tone: 'ok' };
  else result = { label: 'No checks', tone: 'quiet' };
  const label = `${pr.draft ? 'Draft · ' : ''}${result.label}${pr.conflicts ? ' · Conflicts' : ''}`;
  return { label, tone: pr.conflicts ? 'fail' : result.tone };
}

const REVIEW: Readonly<Record<string, string>> = {
  approved: 'Approved.',
  changes_requested: 'Changes requested.',
  review_required: 'Review required.',
};

function numberOf(pr: PullRequestStatus): string {
  return String(pr.number ?? /\/pull\/(\d+)/.exec(pr.ref)?.[1] ?? '?');
}

/** What the strip shows for one pull request; `formatTime` writes the service's fetch time locally. */
export function pullRequestView(pr: PullRequestStatus, formatTime: (stamp: string) => string): PullRequestView {
  const { label, tone } = stateLabel(pr);
  const lines: string[] = [];
  lines.push([`${pr.repo ?? ''} #${numberOf(pr)}`.trim(), pr.title].filter(Boolean).join(' '));
  if (!pr.state) {
    if (pr.found === false) lines.push('GitHub has no such pull request, or your GitHub login cannot see it.');
    else if (!pr.error && pr.available !== false) lines.push('Asking GitHub…');
    else if (pr.error) lines.push(pr.error);
  } else if (pr.state === 'open') {
    const c = pr.checks;
    const any = c && (c.passed || c.failed || c.pending || c.skipped);
    lines.push(any ? `${c.passed ?? 0} passed, ${c.failed ?? 0} failed, ${c.pending ?? 0} running, ${c.skipped ?? 0} skipped` : 'No checks ran on the latest commit.');
    if (pr.review && REVIEW[pr.review]) lines.push(REVIEW[pr.review]!);
  }
  if (pr.last_error) lines.push(`Last refresh failed: ${pr.last_error}`);
  if (pr.fetched_at) lines.push(`Updated ${formatTime(pr.fetched_at)}`);
  return { number: `#${numberOf(pr)}`, label, tone, tooltip: lines.join('\n'), pulsing: tone === 'run' };
}
