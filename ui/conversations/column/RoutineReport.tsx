import { useCallback, useEffect, useState } from 'react';
import { api } from '../../foundation/api';
import type { RoutineDetail, RoutineRun } from '../../foundation/api/types';
import { errorText } from '../../foundation/client/errors';
import { Markdown } from '../chat/markdown/Markdown';
import type { AgentRecord } from '../store/agentRecord';
import { BackToChat } from './ReadOnlyConversation';
import { isAgentSet, OUTCOME_WORDS, routineScheduleText, routineStatusLine, type ZoneClock } from './routines';
import { runDayText } from './schedule';

const DELIVERY: Readonly<Record<string, string>> = { here: 'Here only', telegram: 'Telegram, and here', whatsapp: 'WhatsApp, and here' };

/** "40 s", "3 min 5 s". */
export function runDuration(seconds: number | null | undefined): string {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds)) return '';
  const s = Math.round(seconds);
  if (s < 60) return `${s} s`;
  return `${Math.floor(s / 60)} min${s % 60 ? ` ${s % 60} s` : ''}`;
}

function RunReport({ agentId, run, agentName }: { agentId: string; run: RoutineRun; agentName: string }) {
  const [text, setText] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setText(null);
    setError(null);
    if (!run.conversation_id || !run.message_id) return;
    let live = true;
    api
      .getHistory(agentId, run.conversation_id, { includeTools: false })
      .then((history) => live && setText(history.find((m) => m.message_id === run.message_id)?.content ?? ''))
      .catch((failure) => live && setError(errorText(failure)));
    return () => {
      live = false;
    };
  }, [agentId, run.conversation_id, run.message_id]);
  if (run.outcome === 'quiet' || (!run.message_id && run.outcome !== 'failed')) return <p className="routine-quiet">{agentName} had nothing to report.</p>;
  if (error) return <p className="column-note is-error">Couldn’t load this run’s report: {error}</p>;
  return text === null ? <p className="column-note">Loading…</p> : <Markdown text={text || 'No report was kept.'} />;
}

export interface RoutineReportProps {
  agentId: string;
  agent: AgentRecord | undefined;
  /** "schedule:<name>" for a routine the agent set, else the routine's name. */
  routineKey: string;
  clock: ZoneClock;
}

/** A routine's runs and what they reported, with what it does, when it runs next and who set it. */
export function RoutineReport({ agentId, agent, routineKey, clock }: RoutineReportProps) {
  const agentMade = routineKey.startsWith('schedule:');
  const name = agentMade ? routineKey.slice('schedule:'.length) : routineKey;
  const agentName = agent?.name || 'the agent';
  const [detail, setDetail] = useState<RoutineDetail | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [picked, setPicked] = useState<number | null>(null);
  const [running, setRunning] = useState(false);
  const [runError, setRunError] = useState<string | null>(null);

  const load = useCallback(() => {
    api.getRoutine(agentId, name, agentMade).then(setDetail, (failure) => setError(errorText(failure)));
  }, [agentId, name, agentMade]);
  useEffect(() => {
    setDetail(null);
    setError(null);
    setPicked(null);
    load();
  }, [load]);

  const runs = detail?.runs ?? [];
  const at = picked ?? runs.length - 1;
  const run = runs[at];
  const stopped = agent?.status !== 'running';
  const runNow = async () => {
    setRunning(true);
    setRunError(null);
    try {
      await api.triggerCron(agentId, name);
      setPicked(null);
      load();
    } catch (failure) {
      setRunError(errorText(failure));
    } finally {
      setRunning(false);
    }
  };
  const runLabel = (r: RoutineRun) => (r.started_at ? runDayText(Date.parse(r.started_at), clock.now, clock.userZone) : 'A run');

  return (
    <div className="read-only routine-report" role="region" aria-label={`Routine ${name}`}>
      <div className="read-only-bar">
        <BackToChat agentName={agentName} />
        <div className="read-only-title">
          <h2 className="is-mono">{name}</h2>
          <span className="column-row-sub">{detail ? routineScheduleText(detail, clock) : ''}</span>
        </div>
      </div>
      <div className="read-only-body">
        {error && <p className="column-note is-error">Couldn’t load this routine: {error}</p>}
        {!detail && !error && <p className="column-note" role="status">Loading…</p>}
        {detail && (
          <>
            <section className="routine-runs" aria-label="Runs">
              {runs.length === 0 ? (
                <p className="column-note">No runs yet.</p>
              ) : (
                <div className="routine-run-nav">
                  <button type="button" className="button button--small button--quiet" disabled={at <= 0} onClick={() => setPicked(at - 1)}>
                    Older run
                  </button>
                  <select aria-label="Pick a run" value={at} onChange={(event) => setPicked(Number(event.target.value))}>
                    {runs.map((r, i) => (
                      <option key={i} value={i}>
                        {runLabel(r)}
                      </option>
                    ))}
                  </select>
                  <button type="button" className="button button--small button--quiet" disabled={at >= runs.length - 1} onClick={() => setPicked(at + 1)}>
                    Newer run
                  </button>
                </div>
              )}
              {run && (
                <article className="routine-run">
                  <p className="column-row-sub">
                    {[OUTCOME_WORDS[run.outcome ?? ''] ?? run.outcome, runDuration(run.duration_s)].filter(Boolean).join(' · ')}
                  </p>
                  <RunReport agentId={agentId} run={run} agentName={agentName} />
                </article>
              )}
            </section>
            <section className="routine-about" aria-label="Instruction">
              <h3>Instruction</h3>
              <p>{detail.instruction || detail.description || 'No instruction was written down.'}</p>
              <div className="routine-actions">
                <button type="button" className="button button--small" disabled={running || stopped || !!detail.problem} onClick={() => void runNow()}>
                  {detail.problem ? 'Not until it is fixed' : stopped ? `Start ${agentName} to run this now` : running ? 'Running…' : 'Run now'}
                </button>
                <span className="column-row-sub">{routineStatusLine(detail, clock)}</span>
              </div>
              {runError && <p className="column-row-error" role="alert">{runError}</p>}
            </section>
            <section className="routine-about" aria-label="About this routine">
              <h3>About this routine</h3>
              <p>Results go to: {detail.deliver_to ? (DELIVERY[detail.deliver_to] ?? detail.deliver_to) : 'Nowhere (stays here)'}</p>
              <p>
                {isAgentSet(detail) ? `Set by ${agentName} in ${detail.origin_label || 'a chat'}.` : 'Set by you in cron.yaml.'} To change it, ask {agentName}.
              </p>
            </section>
          </>
        )}
      </div>
    </div>
  );
}
