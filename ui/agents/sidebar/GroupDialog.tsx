import { useId, useRef, useState, type FormEvent } from 'react';
import type { GroupRecord } from '../../foundation/api/types';
import Avatar, { type AvatarAgent } from '../../beings/Avatar';
import { errorText } from '../../foundation/client/errors';
import { Modal } from '../dialogs/Modal';

export type GroupDialogMode = 'create' | 'rename' | 'add';

export interface GroupDialogAgent extends AvatarAgent {
  id: string;
  name: string;
}

export interface GroupDialogSubmit {
  name?: string;
  /** Slugs of the agents ticked, in the order they were ticked. */
  members?: string[];
}

export interface GroupDialogProps {
  mode: GroupDialogMode;
  group?: GroupRecord | null;
  agents: readonly GroupDialogAgent[];
  onSubmit: (changes: GroupDialogSubmit) => Promise<void>;
  onClose: () => void;
}

export const memberOf = (slug: string) => `agent:${slug}`;
/** The slug of a member string: everything after the first colon, or the whole text without one. */
export const memberSlug = (member: string) => member.slice(member.indexOf(':') + 1);

function titleFor(mode: GroupDialogMode, group: GroupRecord | null | undefined): string {
  const name = group?.name || 'group';
  if (mode === 'create') return 'New group';
  if (mode === 'rename') return `Rename ${name}`;
  return `Add agents to ${name}`;
}

/** Creates a group, renames one or adds agents to one. */
export function GroupDialog({ mode, group, agents, onSubmit, onClose }: GroupDialogProps) {
  const [name, setName] = useState(mode === 'rename' ? (group?.name ?? '') : '');
  const [ticked, setTicked] = useState<string[]>([]);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const nameField = useRef<HTMLInputElement>(null);
  const nameId = useId();
  const listId = useId();

  const showName = mode !== 'add';
  const showMembers = mode !== 'rename';
  // Compared by slug: a group's members may come back as bare slugs as well as "agent:" strings.
  const inGroup = new Set((group?.members ?? []).map(memberSlug));
  const choices = mode === 'add' ? agents.filter((agent) => !inGroup.has(agent.slug)) : agents;
  const valid = mode === 'add' ? ticked.length > 0 : name.trim() !== '';

  async function submit(event?: FormEvent) {
    event?.preventDefault();
    if (!valid || saving) return;
    setSaving(true);
    setError('');
    try {
      if (mode === 'create') await onSubmit({ name: name.trim(), members: ticked });
      else if (mode === 'rename') await onSubmit({ name: name.trim() });
      else await onSubmit({ members: ticked });
      onClose();
    } catch (failure) {
      setError(errorText(failure, 'Could not save that group.'));
      setSaving(false);
    }
  }

  function toggle(slug: string, on: boolean) {
    setTicked((list) => (on ? [...list.filter((s) => s !== slug), slug] : list.filter((s) => s !== slug)));
  }

  const submitLabel = mode === 'create' ? 'Create group' : mode === 'rename' ? 'Rename' : 'Add';
  return (
    <Modal
      title={titleFor(mode, group)}
      onDismiss={saving ? undefined : onClose}
      closeButton
      initialFocus={showName ? nameField : undefined}
      className="group-dialog"
    >
      <form onSubmit={submit} className="group-dialog-form">
        {showName && (
          <div className="field">
            <label htmlFor={nameId} className="field-label">
              Name
            </label>
            <input
              id={nameId}
              ref={nameField}
              className="field-input"
              placeholder="Morning standup"
              value={name}
              disabled={saving}
              onChange={(event) => setName(event.target.value)}
            />
          </div>
        )}
        {showMembers && (
          <fieldset className="group-dialog-members" aria-describedby={listId} disabled={saving}>
            <legend className="field-label">{mode === 'create' ? 'Who is in it' : 'Agents not in this group'}</legend>
            {choices.length === 0 ? (
              <p id={listId} className="group-dialog-empty">
                {mode === 'create' ? 'There are no agents on this machine yet.' : 'Every agent on this machine is already in this group.'}
              </p>
            ) : (
              <ul id={listId} className="group-dialog-list">
                {choices.map((agent) => (
                  <li key={agent.id}>
                    <label className="group-dialog-option">
                      <input
                        type="checkbox"
                        checked={ticked.includes(agent.slug)}
                        onChange={(event) => toggle(agent.slug, event.target.checked)}
                      />
                      <Avatar agent={agent} size={20} />
                      <span className="group-dialog-name">{agent.name}</span>
                      <span className="group-dialog-slug">@{agent.slug}</span>
                    </label>
                  </li>
                ))}
              </ul>
            )}
          </fieldset>
        )}
        {mode === 'create' && (
          <p className="group-dialog-note">A message with no @mention reaches everyone here. You can add and remove agents later.</p>
        )}
        {error && (
          <div className="error-box" role="alert">
            {error}
          </div>
        )}
        <footer className="modal-actions">
          <button type="button" className="button button--quiet" onClick={onClose} disabled={saving}>
            Cancel
          </button>
          <button type="submit" className="button" disabled={!valid || saving}>
            {saving ? (
              <>
                <span className="spinner" aria-hidden="true" /> Saving…
              </>
            ) : (
              submitLabel
            )}
          </button>
        </footer>
      </form>
    </Modal>
  );
}
