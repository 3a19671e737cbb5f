// The shell's link opener and file dialog: open one of the application's folders in the file
// manager, reveal a path in its folder, and let the user choose a folder. Unlike the quiet command
// wrappers these reject with a sentence, since each is started by a button that shows why it failed.

import { getShellBridge, type QuillmoorBridge } from './bridge';

export const NO_SHELL_TEXT = 'This needs the Quillmoor desktop app.';

function failure(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  return new Error(typeof reason === 'string' && reason ? reason : String(reason));
}

function facility<K extends 'openPath' | 'revealPath' | 'openDialog'>(name: K): NonNullable<QuillmoorBridge[K]> {
  const bridge = getShellBridge();
  const member = bridge?.[name];
  if (!bridge || typeof member !== 'function') throw new Error(NO_SHELL_TEXT);
  return member.bind(bridge) as NonNullable<QuillmoorBridge[K]>;
}

/** Opens the folder with the system's file manager; rejects with the shell's reason. */
export async function openPath(path: string): Promise<void> {
  try {
    await facility('openPath')(path);
  } catch (reason) {
    throw failure(reason);
  }
}

/** Shows the folder that holds the path; rejects with the shell's reason. */
export async function revealPath(path: string): Promise<void> {
  try {
    await facility('revealPath')(path);
  } catch (reason) {
    throw failure(reason);
  }
}

/** The folder the user chose in the shell's folder dialog, or null when they cancelled. */
export async function chooseFolder(title: string): Promise<string | null> {
  let answer: unknown;
  try {
    answer = await facility('openDialog')({ title, directory: true, multiple: false });
  } catch (reason) {
    throw failure(reason);
  }
  if (Array.isArray(answer)) answer = answer[0];
  return typeof answer === 'string' && answer !== '' ? answer : null;
}
