import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { api } from '../../../../foundation/api';
import type { PermissionDecision } from '../../../../foundation/api/types';
import { errorText } from '../../../../foundation/client/errors';
import { useIsHosted } from '../../../../foundation/frame/deploymentStore';
import { ErrorLine, SettingsField, SettingsSection } from '../../kit';
import { HISTORY_FILTERS, historyLines, type HistoryFilter } from './permissionsRules';

const PAGE = 50;

const DESCRIPTION_LOCAL =
  'Each time this agent asked to use a tool, and each time an earlier Allow in this chat let one through, newest first, kept for about a year. A change of its permission mode made here or in Telegram is listed too, under Answered by a person. Things it may do without asking aren’t listed: reads in its workspace, what your permission mode lets through (file edits on Auto-edit, everything on Full Permissions), the rules under Advanced: tool rules, browsing (unless you set the browser to confirm each action), Quillmoor CRM tools and read-only requests to a site its key is already set up for.';
const DESCRIPTION_HOSTED =
  'Each time this agent asked to use a tool, and each time an earlier Allow in this chat let one through, newest first, kept for about a year. Things it may do without asking aren’t listed: reads in its workspace, the rules under Advanced: tool rules, browsing that isn’t set to confirm each action, Quillmoor CRM tools and read-only requests to a site its key is already set up for.';

interface Page {
  decisions: PermissionDecision[];
  next: string | null;
  loading: boolean;
  error: string;
}

/** Each answer the agent gave or got about its tools, newest first, fifty at a time. */
export function ApprovalHistory({ slug, service = api }: { slug: string; service?: Pick<typeof api, 'permissionDecisions'> }) {
  const hosted = useIsHosted();
  const [show, setShow] = useState<HistoryFilter>('all');
  const [page, setPage] = useState<Page>({ decisions: [], next: null, loading: true, error: '' });
  // Every start (opening, a new filter) takes a new ticket; an answer for an older one is dropped.
  const ticket = useRef(0);

  const fetchPage = useCallback(
    async (cursor: string | null, start: number) => {
      setPage((p) => ({ ...p, loading: true, error: '' }));
      try {
        const answer = await service.permissionDecisions(slug, { limit: PAGE, cursor: cursor ?? undefined, show });
        if (start !== ticket.current) return;
        setPage((p) => ({ decisions: [...(cursor ? p.decisions : []), ...(answer.decisions ?? [])], next: answer.next ?? null, loading: false, error: '' }));
      } catch (failure) {
        if (start !== ticket.current) return;
        setPage((p) => ({ ...p, loading: false, error: errorText(failure) }));
      }
    },
    [slug, show, service],
  );

  useEffect(() => {
    const start = ++ticket.current;
    setPage({ decisions: [], next: null, loading: true, error: '' });
    void fetchPage(null, start);
  }, [fetchPage]);

  const lines = useMemo(() => historyLines(page.decisions), [page.decisions]);

  return (
    <SettingsSection heading="Approval history" description={hosted ? DESCRIPTION_HOSTED : DESCRIPTION_LOCAL}>
      <p className="settings-hint">Known keys are hidden. Anything else in a command is kept as it was typed.</p>
      <SettingsField label="Show">
        <select className="field-input field-input--short" value={show} onChange={(event) => setShow(event.target.value as HistoryFilter)}>
          {HISTORY_FILTERS.map((filter) => (
            <option key={filter.value} value={filter.value}>
              {filter.label}
            </option>
          ))}
        </select>
      </SettingsField>
      {page.error && <ErrorLine>Couldn’t load the approval history: {page.error}</ErrorLine>}
      {!page.loading && !page.error && lines.length === 0 && (
        <p className="settings-note">Nothing yet. Each time this agent asks to use a tool, the answer appears here.</p>
      )}
      {lines.length > 0 && (
        <ul className="approval-list" aria-label="Approval history">
          {lines.map((line, index) => (
            <li key={page.decisions[index].id} className="approval-entry">
              {line.kind === 'mode' ? (
                <span className="approval-tool">{line.summary}</span>
              ) : (
                <span className="approval-tool">{line.tool}</span>
              )}
              <span className="approval-time">{line.time}</span>
              {line.kind === 'tool' && (
                <code className="approval-summary" title={line.summary}>
                  {line.summary}
                </code>
              )}
              {line.kind === 'tool' ? <span className={['approval-outcome', line.denied ? 'is-denied' : ''].filter(Boolean).join(' ')}>{line.outcome}</span> : <span />}
              <span className="approval-who">{line.who}</span>
            </li>
          ))}
        </ul>
      )}
      {page.loading && <p className="settings-note">Loading…</p>}
      {!page.loading && page.next && (
        <button type="button" className="button button--quiet settings-inline-action" onClick={() => void fetchPage(page.next, ticket.current)}>
          Load more
        </button>
      )}
    </SettingsSection>
  );
}
