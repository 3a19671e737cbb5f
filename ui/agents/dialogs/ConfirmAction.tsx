import { useState, type ReactNode } from 'react';
import { errorText } from '../../foundation/client/errors';
import { Modal } from './Modal';

export interface ConfirmActionProps {
  /** The button that opens the confirmation. */
  label: ReactNode;
  tooltip: string;
  className: string;
  disabled?: boolean;
  title: string;
  body: ReactNode;
  confirmLabel: string;
  /** The confirm button's text while the action runs, such as "Stopping…". */
  runningLabel: string;
  danger?: boolean;
  /** Shown when the failure says nothing of itself. */
  failureText: string;
  /**
   * Runs the action. A text it returns keeps the confirmation open with that note, the confirm
   * button gone and Cancel reading "Close"; anything else closes it.
   */
  run: () => Promise<string | void>;
}

/** A header control whose action runs only after a confirmation that shows its progress and failures. */
export function ConfirmAction(props: ConfirmActionProps) {
  const [open, setOpen] = useState(false);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const close = () => {
    if (running) return;
    setOpen(false);
    setError(null);
    setNote(null);
  };
  const confirm = async () => {
    setRunning(true);
    setError(null);
    try {
      const outcome = await props.run();
      if (typeof outcome === 'string') setNote(outcome);
      else setOpen(false);
    } catch (failure) {
      setError(errorText(failure) || props.failureText);
    } finally {
      setRunning(false);
    }
  };
  return (
    <>
      <button type="button" className={props.className} title={props.tooltip} disabled={props.disabled} onClick={() => setOpen(true)}>
        {props.label}
      </button>
      {open && (
        <Modal title={props.title} onDismiss={running ? undefined : close} layer="confirm" className="confirm-dialog">
          <div className="modal-body">
            {props.body}
            {note && <p role="status">{note}</p>}
            {error && (
              <p className="dialog-error" role="alert">
                {error}
              </p>
            )}
          </div>
          <footer className="modal-actions">
            <button type="button" className="button button--quiet" onClick={close} disabled={running}>
              {note ? 'Close' : 'Cancel'}
            </button>
            {!note && (
              <button
                type="button"
                className={props.danger ? 'button button--danger' : 'button'}
                onClick={() => void confirm()}
                disabled={running}
              >
                {running ? props.runningLabel : props.confirmLabel}
              </button>
            )}
          </footer>
        </Modal>
      )}
    </>
  );
}
