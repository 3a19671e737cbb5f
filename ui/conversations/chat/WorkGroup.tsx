import { useState } from 'react';
import { StatusWord, ToolStatusIcon } from '../../agents/status/AgentStatus';
import { keyField, prettifyToolName } from '../timeline/tools';
import type { ContextChip, ToolCall } from '../timeline/types';
import { workLabel } from '../timeline/workLabel';
import { elapsedOf, formatElapsed, groupStatus, lineCounts } from './workGroupRules';

export { formatElapsed };

export function CallRow({ call }: { call: ToolCall }) {
  const [open, setOpen] = useState(false);
  const key = keyField(call);
  const counts = lineCounts(call);
  const hasInput = call.input !== undefined && Object.keys(call.input).length > 0;
  return (
    <li className="work-call" data-status={call.status}>
      <div className="work-call-line">
        <ToolStatusIcon status={call.status} />
        <span className="work-call-name">{prettifyToolName(call.name)}</span>
        {key && <span className="work-call-key">{key}</span>}
        {counts && <span className="work-call-counts">{counts}</span>}
        <StatusWord status={call.status} />
        {hasInput && (
          <button type="button" className="work-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
            {open ? 'Hide input' : 'Input'}
          </button>
        )}
      </div>
      {open && <pre className="work-call-input">{JSON.stringify(call.input, null, 2)}</pre>}
    </li>
  );
}

function ContextRow({ chip }: { chip: ContextChip }) {
  if (!chip.ok) {
    return (
      <li className="work-context is-failed">
        Couldn’t load <code>{chip.source_path}</code>
        {chip.detail ? `: ${chip.detail}` : ''}
      </li>
    );
  }
  return (
    <li className="work-context">
      {chip.kind === 'read' ? 'Read' : 'Loaded'} <code>{chip.source_path}</code>
    </li>
  );
}

export interface WorkGroupProps {
  calls: readonly ToolCall[];
  contexts?: readonly ContextChip[];
  /** The message is still streaming; the label takes its live form while any call runs. */
  running?: boolean;
}

/** A run of tool calls and loaded notes, folded under one line that says what was done. */
export function WorkGroup({ calls, contexts = [], running }: WorkGroupProps) {
  const [open, setOpen] = useState(false);
  const status = groupStatus(calls);
  const live = running ?? status === 'running';
  const title = workLabel(calls, contexts.length, live && status === 'running') || 'Work';
  const elapsed = status === 'running' ? 'running' : (() => {
    const ms = elapsedOf(calls);
    return ms === null ? null : formatElapsed(ms);
  })();
  return (
    <section className="work-group" data-status={status}>
      <button type="button" className="work-group-head" aria-expanded={open} onClick={() => setOpen(!open)}>
        <ToolStatusIcon status={status} />
        <span className="work-group-title">{title}</span>
        {elapsed && <span className="work-group-elapsed">{elapsed}</span>}
        <span className="work-group-chevron" aria-hidden="true" />
      </button>
      {open && (
        <ul className="work-group-body">
          {calls.map((call, i) => (
            <CallRow key={call.toolUseId ?? i} call={call} />
          ))}
          {contexts.map((chip, i) => (
            <ContextRow key={`ctx-${i}`} chip={chip} />
          ))}
        </ul>
      )}
    </section>
  );
}
