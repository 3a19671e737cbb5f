import type { UpdateFlowHandle } from '../../foundation/update';
import './update.css';

/**
 * "Restart to update", unavailable while the flow runs. It stays focusable meanwhile (marked
 * unavailable rather than disabled), so the focus is not lost and comes back here when the
 * confirmation dialog closes.
 */
export function RestartToUpdateButton({ version, flow, small = false }: { version: string; flow: UpdateFlowHandle; small?: boolean }) {
  return (
    <button
      type="button"
      className={`button update-restart${small ? ' button--small' : ''}`}
      aria-disabled={flow.running || undefined}
      onClick={() => {
        if (!flow.running) flow.start(version);
      }}
    >
      Restart to update
    </button>
  );
}
