import { useId } from 'react';
import Avatar from '../../../beings/Avatar';
import type { AgentRecord } from '../../../conversations/store/agentRecord';

export interface AgentPickerProps {
  agents: readonly AgentRecord[];
  value: string;
  onChange: (agentId: string) => void;
}

/** Chooses the agent the agent tabs configure, in the user's order. */
export function AgentPicker({ agents, value, onChange }: AgentPickerProps) {
  const id = useId();
  const chosen = agents.find((agent) => agent.id === value);
  return (
    <div className="agent-picker">
      <label htmlFor={id} className="agent-picker-label">
        Configuring
      </label>
      {chosen && <Avatar agent={chosen} size={20} />}
      <select id={id} className="field-input agent-picker-select" value={chosen ? value : ''} disabled={agents.length === 0} onChange={(event) => onChange(event.target.value)}>
        {agents.length === 0 && <option value="">No agents</option>}
        {agents.map((agent) => (
          <option key={agent.id} value={agent.id}>
            {agent.name || agent.slug}
          </option>
        ))}
      </select>
      {chosen && <code className="agent-picker-slug">{chosen.slug}</code>}
    </div>
  );
}
