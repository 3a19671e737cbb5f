import { ConfirmDialog } from '../dialogs/ConfirmDialog';
import type { UpdateFlowHandle } from '../../foundation/update';

/** Asks before an update stops agents that are still working; shown only by the view that started it. */
export function UpdateConfirmDialog({ flow }: { flow: UpdateFlowHandle }) {
  if (!flow.dialogOpen) return null;
  const still = flow.busyNames.length > 0 ? `Still working: ${flow.busyNames.join(', ')}. ` : '';
  return (
    <ConfirmDialog
      title="Some agents are still working"
      body={<p>{still}Restarting now stops what they’re doing. What you already sent them is kept.</p>}
      confirmLabel="Restart anyway"
      cancelLabel="Not now"
      onConfirm={flow.restartAnyway}
      onCancel={flow.notNow}
    />
  );
}
