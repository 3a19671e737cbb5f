import { useState } from 'react';
import { useChatStore } from '../../../../conversations/store/useChatStore';
import type { DeleteAgentAnswer, DeleteAgentOptions } from '../../../../foundation/api/types';
import { useIsHosted } from '../../../../foundation/frame/deploymentStore';
import { SettingsSection } from '../../kit';
import { DeleteAgentDialog } from './DeleteAgentDialog';
import { deletionToast } from './deleteRules';

export interface DeleteAgentSectionProps {
  slug: string;
  name: string;
  onDeleteAgent: (slug: string, options?: DeleteAgentOptions) => Promise<DeleteAgentAnswer | null>;
  /** Told the slug after a deletion that left other agents. */
  onDeleted: (slug: string) => void;
  showToast: (message: string) => void;
}

/** "Delete agent": opens the dialog that removes the agent and decides what happens to its files. */
export function DeleteAgentSection({ slug, name, onDeleteAgent, onDeleted, showToast }: DeleteAgentSectionProps) {
  const [open, setOpen] = useState(false);
  const hosted = useIsHosted();
  const isLast = useChatStore((s) => s.fetchedAgents.length <= 1);
  const label = `Delete ${name}`;
  return (
    <SettingsSection heading="Delete agent" description={`Remove ${name} from Quillmoor. You choose what happens to its files.`}>
      <button type="button" className="button button--danger settings-inline-action" title={label} onClick={() => setOpen(true)}>
        {label}
      </button>
      {open && (
        <DeleteAgentDialog
          name={name}
          slug={slug}
          isLast={isLast}
          hosted={hosted}
          onDelete={(options) => onDeleteAgent(slug, options)}
          onCancel={() => setOpen(false)}
          onDeleted={(choice, folder, answer) => {
            setOpen(false);
            // The last agent's deletion takes the application back to its setup screen instead.
            if (isLast) return;
            showToast(deletionToast(choice, name, folder, answer));
            onDeleted(slug);
          }}
        />
      )}
    </SettingsSection>
  );
}
