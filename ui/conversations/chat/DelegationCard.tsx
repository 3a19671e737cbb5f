import { useState } from 'react';
import Avatar from '../../beings/Avatar';
import { useChatStore } from '../store/useChatStore';
import { callKind, prettifyToolName } from '../timeline/tools';
import type { ToolCall } from '../timeline/types';
import { workLabel } from '../timeline/workLabel';
import { CallRow } from './WorkGroup';
import { elapsedOf, formatElapsed, isCancelled } from './workGroupRules';

const SUBAGENT_PILLS: Record<string, string> = { running: 'Working', done: 'Done', error: 'Failed', cancelled: 'Stopped' };

function pillOf(call: ToolCall): string {
  return SUBAGENT_PILLS[call.status as string] ?? 'Done';
}

function initials(slug: string): string {
  const words = slug.split(/[-_\s]+/).filter(Boolean);
  return words.slice(0, 2).map((w) => w[0]!.toUpperCase()).join('') || '?';
}

function AskAgentCard({ call }: { call: ToolCall }) {
  const slug = call.brief?.ask?.agent ?? '';
  const agent = useChatStore((s) => (slug ? s.fetchedAgents.find((a) => a.slug === slug) : undefined));
  const status = call.status === 'error' ? 'Failed' : isCancelled(call) ? 'Stopped' : 'Asked';
  return (
    <section className="delegate-card is-ask" data-status={call.status}>
      <div className="delegate-head">
        {agent ? <Avatar agent={agent} size={28} /> : <span className="delegate-initials" aria-hidden="true">{initials(slug)}</span>}
        <div className="delegate-title">
          <strong>{agent?.name || slug || 'Another agent'}</strong>
          {call.brief?.ask?.goal && <span className="delegate-goal">{call.brief.ask.goal}</span>}
        </div>
        <span className="delegate-pill">{status}</span>
      </div>
    </section>
  );
}

function SubagentCard({ call, children }: { call: ToolCall; children: readonly ToolCall[] }) {
  const [open, setOpen] = useState(false);
  const [promptOpen, setPromptOpen] = useState(false);
  const running = call.status === 'running';
  const title = call.brief?.task?.description || prettifyToolName(call.name);
  const elapsed = running ? null : elapsedOf([call]);
  const prompt = typeof call.input?.prompt === 'string' ? call.input.prompt : '';
  const newest = children[children.length - 1];
  return (
    <section className="delegate-card" data-status={call.status}>
      <button type="button" className="delegate-head" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className="delegate-title">
          <strong>{title}</strong>
          {call.brief?.task?.type && <span className="delegate-type">{call.brief.task.type}</span>}
          {running && newest && <span className="delegate-live">{workLabel([newest], 0, newest.status === 'running')}</span>}
        </span>
        {elapsed !== null && <span className="work-group-elapsed">{formatElapsed(elapsed)}</span>}
        <span className={`delegate-pill is-${call.status}`}>{pillOf(call)}</span>
      </button>
      {open && (
        <div className="delegate-body">
          {children.length > 0 && (
            <ul className="work-group-body">
              {children.map((child, i) => (
                <CallRow key={child.toolUseId ?? i} call={child} />
              ))}
            </ul>
          )}
          {prompt && (
            <>
              <button type="button" className="work-toggle" aria-expanded={promptOpen} onClick={() => setPromptOpen(!promptOpen)}>
                Prompt
              </button>
              {promptOpen && <pre className="work-call-input">{prompt}</pre>}
            </>
          )}
          {children.length === 0 && !prompt && <p className="delegate-empty">No calls to show.</p>}
        </div>
      )}
    </section>
  );
}

/** A task handed to a subagent, or a question put to another agent. */
export function DelegationCard({ call, children }: { call: ToolCall; children: readonly ToolCall[] }) {
  return callKind(call) === 'ask-agent' ? <AskAgentCard call={call} /> : <SubagentCard call={call} children={children} />;
}
