import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../timeline/types';
import { pullRequestMentions, pullRequestView, type PullRequestStatus } from './pullRequests';

const message = (content: string, extra: Partial<ChatMessage> = {}): ChatMessage => ({ id: content, role: 'assistant', content, timestamp: new Date(0), ...extra });
const pr = (n: number) => `https://github.com/acme/app/pull/${n}`;

describe('pull request mentions', () => {
  it('collects addresses newest first, once each, from content and final streamed content', () => {
    const found = pullRequestMentions([
      message(`Opened ${pr(1)} and ${pr(2)}`),
      message('', { streamingContent: `See ${pr(3)}.` }),
      message(`Again ${pr(1)}; also http://github.com/o/r.js/pull/42`),
    ]);
    expect(found).toEqual(['https://github.com/o/r.js/pull/42', pr(1), pr(3), pr(2)]);
  });

  it.each([
    [`https://github.com/${'a'.repeat(40)}/app/pull/1`, []],
    [`https://github.com/${'a'.repeat(39)}/app/pull/1`, [`https://github.com/${'a'.repeat(39)}/app/pull/1`]],
    ['https://github.com/acme/app/pull/12345678', []],
    ['https://github.com/acme/app/issues/12', []],
    ['https://example.com/acme/app/pull/12', []],
  ])('%s gives %o', (text, found) => {
    expect(pullRequestMentions([message(text)])).toEqual(found);
  });

  it('reads the last 30 messages and keeps at most 20', () => {
    const many = Array.from({ length: 40 }, (_, i) => message(pr(i)));
    const found = pullRequestMentions(many);
    expect(found).toHaveLength(20);
    expect(found[0]).toBe(pr(39));
    expect(pullRequestMentions([message(pr(999)), ...Array.from({ length: 30 }, (_, i) => message(`plain ${i}`))])).toEqual([]);
  });
});

describe('pull request labels', () => {
  const base: PullRequestStatus = { ref: pr(7), repo: 'acme/app', number: 7, title: 'Fix sign-in', state: 'open', fetched_at: '2025-01-01T10:00:00Z' };
  it.each<[string, Partial<PullRequestStatus>, string, string]>([
    ['not found', { state: null, found: false }, 'Not found', 'quiet'],
    ['an error', { state: null, error: 'rate limited' }, 'Status unavailable', 'quiet'],
    ['no status yet', { state: null }, 'Checking…', 'quiet'],
    ['merged', { state: 'merged' }, 'Merged', 'done'],
    ['closed', { state: 'closed' }, 'Closed', 'quiet'],
    ['failing checks', { checks: { failed: 2, passed: 3 } }, '2 checks failed', 'fail'],
    ['one running check', { checks: { pending: 1, passed: 3 } }, '1 check running', 'run'],
    ['passing checks', { checks: { passed: 3 } }, 'Checks passed', 'ok'],
    ['no checks', { checks: null }, 'No checks', 'quiet'],
    ['a draft with conflicts', { draft: true, checks: { passed: 1 }, conflicts: true }, 'Draft · Checks passed · Conflicts', 'fail'],
  ])('%s', (_name, patch, label, tone) => {
    const view = pullRequestView({ ...base, ...patch }, () => '10:00');
    expect([view.label, view.tone]).toEqual([label, tone]);
  });

  it('the tooltip tells the checks, the review, a failed refresh and when it was read', () => {
    const view = pullRequestView(
      { ...base, checks: { passed: 3, failed: 1, pending: 0, skipped: 2 }, review: 'changes_requested', last_error: 'timeout' },
      () => '10:00',
    );
    expect(view.tooltip).toBe('acme/app #7 Fix sign-in\n3 passed, 1 failed, 0 running, 2 skipped\nChanges requested.\nLast refresh failed: timeout\nUpdated 10:00');
    expect(pullRequestView({ ...base, checks: {} }, () => '').tooltip).toContain('No checks ran on the latest commit.');
    expect(pullRequestView({ ...base, state: null, found: false }, () => '').tooltip).toContain('GitHub has no such pull request, or your GitHub login cannot see it.');
  });
});
