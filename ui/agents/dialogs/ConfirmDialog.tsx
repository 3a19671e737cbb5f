import { useId, useState, type ReactNode } from 'react';
import { Modal } from './Modal';

export interface ConfirmDialogProps {
  title: ReactNode;
  body: ReactNode;
  confirmLabel: string;
  cancelLabel?: string;
  onConfirm: () => void;
  onCancel: () => void;
  /** A red confirm button, for what cannot be undone. */
  danger?: boolean;
  /** A word the user must type before confirming. */
  typedConfirm?: string;
}

/** The one confirmation modal of the interface; it stacks above any other dialog. */
export function ConfirmDialog({
  title,
  body,
  confirmLabel,
  cancelLabel = 'Cancel',
  onConfirm,
  onCancel,
  danger = false,
  typedConfirm,
}: ConfirmDialogProps) {
  const [typed, setTyped] = useState('');
  const fieldId = useId();
  const word = typedConfirm?.trim() ?? '';
  const unlocked = !word || typed.trim().toLowerCase() === word.toLowerCase();
  return (
    <Modal title={title} onDismiss={onCancel} layer="confirm" className="confirm-dialog">
      <div className="modal-body">{body}</div>
      {word && (
        <div className="confirm-typed">
          <label htmlFor={fieldId}>Type {word} to confirm.</label>
          <input
            id={fieldId}
            className="field-input"
            aria-label={`Type ${word} to confirm`}
            placeholder={word}
            autoComplete="off"
            spellCheck={false}
            value={typed}
            onChange={(event) => setTyped(event.target.value)}
          />
        </div>
      )}
      <footer className="modal-actions">
        <button type="button" className="button button--quiet" onClick={onCancel}>
          {cancelLabel}
        </button>
        <button
          type="button"
          className={danger ? 'button button--danger' : 'button'}
          disabled={!unlocked}
          onClick={() => {
            if (unlocked) onConfirm();
          }}
        >
          {confirmLabel}
        </button>
      </footer>
    </Modal>
  );
}
