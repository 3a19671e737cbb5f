import { useId, useState } from 'react';
import type { DeleteAgentAnswer, DeleteAgentOptions } from '../../../../foundation/api/types';
import { errorText } from '../../../../foundation/client/errors';
import { chooseFolder } from '../../../../foundation/shell/facilities';
import { Modal } from '../../../dialogs/Modal';
import { useBackendIsLocal } from '../../kit';
import { canDelete, deleteOptions, effectiveChoice, type DeleteChoice } from './deleteRules';
import { NOT_LOCAL_REASON } from './PlacementSections';

export interface DeleteAgentDialogProps {
  name: string;
  slug: string;
  isLast: boolean;
  hosted: boolean;
  onDelete: (options: DeleteAgentOptions) => Promise<DeleteAgentAnswer | null>;
  /** Told the choice, the folder and the service's answer once the agent is gone. */
  onDeleted: (choice: DeleteChoice, folder: string, answer: DeleteAgentAnswer | null) => void;
  onCancel: () => void;
}

const CHOICES: ReadonlyArray<{ value: DeleteChoice; label: string; hint: (hosted: boolean) => string }> = [
  { value: 'keep', label: 'Remove agent, keep its files', hint: () => 'Stops the agent for good and archives its files so you can recover them later.' },
  { value: 'copy', label: 'Copy files somewhere else, then remove', hint: () => 'Copies all the agent’s files to a folder you pick, then deletes the originals.' },
  {
    value: 'delete',
    label: 'Delete agent and its files',
    hint: (hosted) =>
      hosted ? 'Permanently deletes the agent’s files from your workspace.' : 'Permanently deletes the agent’s files from your computer.',
  },
];

/** Removes an agent after the user chose what happens to its files. */
export function DeleteAgentDialog({ name, slug, isLast, hosted, onDelete, onDeleted, onCancel }: DeleteAgentDialogProps) {
  const [chosen, setChosen] = useState<DeleteChoice>('keep');
  const [folder, setFolder] = useState('');
  const [deleting, setDeleting] = useState(false);
  const [error, setError] = useState('');
  const local = useBackendIsLocal();
  const group = useId();
  const choice = effectiveChoice(chosen, hosted);

  async function pickFolder() {
    setError('');
    try {
      const picked = await chooseFolder(`Choose a backup folder for ${name}`);
      if (picked) setFolder(picked);
    } catch (failure) {
      setError(errorText(failure));
    }
  }

  async function remove() {
    if (!canDelete(choice, folder, deleting)) return;
    setDeleting(true);
    setError('');
    try {
      const answer = await onDelete(deleteOptions(choice, folder));
      onDeleted(choice, folder, answer);
    } catch (failure) {
      setError(errorText(failure, 'Could not delete the agent. Try again.'));
      setDeleting(false);
    }
  }

  return (
    <Modal title={`Delete ${name}?`} onDismiss={deleting ? undefined : onCancel} className="delete-agent-dialog">
      <div className="modal-body">
        <p>
          Choose what happens to <code>{slug}</code>’s files.
        </p>
        {isLast && <p className="delete-agent-last">This is your last agent. After you delete it, Quillmoor goes back to the setup screen.</p>}
      </div>
      <fieldset className="delete-choices" aria-label="What happens to the files">
        {CHOICES.filter((entry) => !(hosted && entry.value === 'copy')).map((entry) => (
          <label key={entry.value} className={`delete-choice${choice === entry.value ? ' is-chosen' : ''}`}>
            <input type="radio" name={group} value={entry.value} checked={choice === entry.value} disabled={deleting} onChange={() => setChosen(entry.value)} />
            <span className="delete-choice-text">
              <span className={`delete-choice-label${entry.value === 'delete' ? ' is-danger' : ''}`}>{entry.label}</span>
              <span className="delete-choice-hint">{entry.hint(hosted)}</span>
            </span>
          </label>
        ))}
      </fieldset>
      {choice === 'copy' && (
        <div className="delete-destination">
          <span className="settings-label">Destination folder</span>
          <div className="settings-inline">
            <button
              type="button"
              className="button button--quiet"
              disabled={!local || deleting}
              title={local ? undefined : NOT_LOCAL_REASON}
              onClick={() => void pickFolder()}
            >
              Choose folder…
            </button>
            <input className="field-input delete-destination-path" readOnly aria-label="Destination folder" value={folder} placeholder="No folder selected" />
          </div>
          <p className="settings-hint">A new folder named after the agent is created here.</p>
        </div>
      )}
      {error && (
        <p className="error-box" role="alert">
          {error}
        </p>
      )}
      <footer className="modal-actions">
        <button type="button" className="button button--quiet" disabled={deleting} onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="button button--danger" disabled={!canDelete(choice, folder, deleting)} onClick={() => void remove()}>
          {deleting ? 'Deleting…' : 'Delete agent'}
        </button>
      </footer>
    </Modal>
  );
}
