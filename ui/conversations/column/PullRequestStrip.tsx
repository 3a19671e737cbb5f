import { useEffect, useMemo, useState } from 'react';
import { api } from '../../foundation/api';
import { openExternalUrl } from '../../foundation/frame/openExternalUrl';
import { sessionSlugOfChatKey } from '../store/chatKeys';
import type { ChatMessage } from '../timeline/types';
import { pullRequestMentions, pullRequestView, type PullRequestStatus } from './pullRequests';
import './column.css';

export const PULL_REQUEST_REFRESH_MS = 10_000;

function readStatuses(answer: Record<string, unknown>): PullRequestStatus[] {
  const list = answer.pull_requests;
  if (!Array.isArray(list)) return [];
  return list.filter((entry): entry is PullRequestStatus => typeof entry === 'object' && entry !== null && typeof (entry as { ref?: unknown }).ref === 'string');
}

const localTime = (stamp: string) => new Date(stamp).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });

/** The GitHub pull requests the chat mentions, with their state, refreshed while the page is visible. */
export function PullRequestStrip({ agentId, chatKey, messages }: { agentId: string; chatKey: string; messages: readonly ChatMessage[] }) {
  const refs = useMemo(() => pullRequestMentions(messages), [messages]);
  const refsKey = refs.join(' ');
  const [statuses, setStatuses] = useState<PullRequestStatus[]>([]);
  const session = sessionSlugOfChatKey(chatKey);

  useEffect(() => {
    setStatuses([]);
    if (!refsKey || !agentId) return undefined;
    const wanted = refsKey.split(' ');
    let live = true;
    const read = () => {
      api.getChatPullRequests(agentId, session, wanted).then(
        (answer) => live && setStatuses(readStatuses(answer)),
        () => undefined,
      );
    };
    read();
    const timer = window.setInterval(() => {
      if (document.visibilityState === 'visible') read();
    }, PULL_REQUEST_REFRESH_MS);
    const onVisible = () => document.visibilityState === 'visible' && read();
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      live = false;
      window.clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [agentId, session, refsKey]);

  if (statuses.length === 0) return null;
  return (
    <div className="pr-strip" role="region" aria-label="Pull requests">
      <span className="pr-strip-title">Pull requests</span>
      {statuses.map((pr) => {
        const view = pullRequestView(pr, localTime);
        return (
          <button key={pr.ref} type="button" className="pr-entry" title={view.tooltip} onClick={() => void openExternalUrl(pr.url ?? pr.ref)}>
            <span className={`pr-dot is-${view.tone}${view.pulsing ? ' pulse' : ''}`} aria-hidden="true" />
            <span className="pr-number">{view.number}</span>
            <span className="pr-label">{view.label}</span>
          </button>
        );
      })}
    </div>
  );
}
