import { useState } from 'react';
import { Modal } from '../../agents/dialogs/Modal';
import { errorText } from '../../foundation/client/errors';

export interface StopControlProps {
  agentName: string;
  label?: string;
  /** Shown only while this is false; a confirmation already open stays. */
  hidden?: boolean;
  disabled: boolean;
  onStop: () => Promise<void>;
}

/** Stops the agent and its background activity until it is re-enabled, after a confirmation. */
export function StopControl({ agentName, label = 'Stop', hidden = false, disabled, onStop }: StopControlProps) {
  const [open, setOpen] = useState(false);
  const [stopping, setStopping] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const close = () => {
    if (stopping) return;
    setOpen(false);
    setError(null);
  };
  const confirm = async () => {
    setStopping(true);
    setError(null);
    try {
      await onStop();
      setOpen(false);
    } catch (failure) {
      setError(errorText(failure, 'Failed to stop agent'));
    } finally {
      setStopping(false);
    }
  };
  return (
    <>
      {(!hidden || open) && (
        <button
          type="button"
          className="header-stop"
          // Told apart from the composer's "Stop generating", which stops only the turn.
          aria-label={label === 'Stop' ? `Stop ${agentName}` : label}
          title="Stop this agent (halts its background crons, heartbeats & inbox until re-enabled)"
          disabled={disabled}
          onClick={() => setOpen(true)}
        >
          <span className="stop-square" aria-hidden="true" />
          {label}
        </button>
      )}
      {open && (
        <Modal title={`Stop ${agentName}?`} onDismiss={stopping ? undefined : close} layer="confirm" className="confirm-dialog">
          <div className="modal-body">
            <p>
              This stops the agent and halts its background activity — crons, heartbeats, and inbox — until you re-enable it. It
              won’t restart on its own.
            </p>
            {error && (
              <p className="dialog-error" role="alert">
                {error}
              </p>
            )}
          </div>
          <footer className="modal-actions">
            <button type="button" className="button button--quiet" onClick={close} disabled={stopping}>
              Cancel
            </button>
            <button type="button" className="button button--danger" onClick={() => void confirm()} disabled={stopping}>
              {stopping ? 'Stopping…' : 'Stop agent'}
            </button>
          </footer>
        </Modal>
      )}
    </>
  );
}
