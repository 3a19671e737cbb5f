// What the delete dialog sends for each choice, and the toast that confirms a deletion.

import type { DeleteAgentAnswer, DeleteAgentOptions } from '../../../../foundation/api/types';

export type DeleteChoice = 'keep' | 'copy' | 'delete';

/** In a hosted deployment there is no copy choice: it counts as keep. */
export function effectiveChoice(choice: DeleteChoice, hosted: boolean): DeleteChoice {
  return hosted && choice === 'copy' ? 'keep' : choice;
}

export function deleteOptions(choice: DeleteChoice, folder: string): DeleteAgentOptions {
  if (choice === 'copy') return { copyTo: folder.trim(), deleteWorkspace: true };
  return { deleteWorkspace: choice === 'delete' };
}

export function canDelete(choice: DeleteChoice, folder: string, deleting: boolean): boolean {
  return !deleting && (choice !== 'copy' || folder.trim() !== '');
}

export function deletionToast(choice: DeleteChoice, name: string, folder: string, answer: DeleteAgentAnswer | null): string {
  if (answer?.files_left) {
    const where = answer.path ? ` at ${answer.path}` : '';
    return (
      `${name} was deleted, but its folder is still on disk${where} because a program has a file in it open. ` +
      'Quillmoor tries again to remove it the next time it starts, or you can delete it yourself.'
    );
  }
  if (choice === 'copy') return `${name} was deleted. Its files were moved to ${folder.trim()}.`;
  if (choice === 'delete') return `${name} and its files were deleted.`;
  return `${name} was removed. Its files were archived and can be recovered.`;
}
