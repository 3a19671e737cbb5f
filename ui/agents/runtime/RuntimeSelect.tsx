import { useId } from 'react';
import type { EngineCapabilities } from '../../foundation/frame/deploymentStore';
import { useDeploymentStore } from '../../foundation/frame/deploymentStore';

export type RuntimeId = 'claude' | 'codex' | 'gemini';

export const RUNTIMES: ReadonlyArray<{ id: RuntimeId; label: string }> = [
  { id: 'claude', label: 'Claude' },
  { id: 'codex', label: 'ChatGPT' },
  { id: 'gemini', label: 'Gemini subscription' },
];

/** Claude is always offered; the others only on this computer and when the service says they are available. */
export function runtimeAvailable(id: RuntimeId, hosted: boolean, engines: EngineCapabilities): boolean {
  if (id === 'claude') return true;
  return !hosted && engines[id]?.available === true;
}

export interface RuntimeSelectProps {
  value: string;
  onChange: (runtime: RuntimeId) => void;
  capabilities?: EngineCapabilities;
  disabled?: boolean;
}

export function RuntimeSelect({ value, onChange, capabilities, disabled = false }: RuntimeSelectProps) {
  const id = useId();
  const hosted = useDeploymentStore((state) => state.deployment === 'hosted');
  const storeEngines = useDeploymentStore((state) => state.engines);
  const engines = capabilities ?? storeEngines;
  const codexReason = !runtimeAvailable('codex', hosted, engines) ? engines.codex?.reason : null;
  return (
    <div className="field">
      <label htmlFor={id} className="field-label">
        Agent runtime
      </label>
      <select
        id={id}
        className="field-input"
        value={value}
        disabled={disabled}
        onChange={(event) => onChange(event.target.value as RuntimeId)}
      >
        {RUNTIMES.map((runtime) => (
          <option key={runtime.id} value={runtime.id} disabled={!runtimeAvailable(runtime.id, hosted, engines)}>
            {runtime.label}
          </option>
        ))}
      </select>
      {codexReason && <p className="field-note">{codexReason}</p>}
    </div>
  );
}
