// The desktop shell's bridge. Inside the desktop window the shell defines `window.__QUILLMOOR__`
// before any page script runs; in a plain browser it is absent and every caller must cope.

/** The service's health as the shell reports it. */
export interface HealthRecord {
  /** "running", "starting" or "failed"; any other value also means ready. */
  status: string;
  error?: string | null;
  log_tail?: string[];
}

/** Every shell command with its arguments and its answer. */
export interface ShellCommands {
  quit_app: { args: Record<string, never>; answer: null };
  tolved_token: { args: Record<string, never>; answer: string };
  backend_is_local: { args: Record<string, never>; answer: boolean };
  backend_health: { args: Record<string, never>; answer: HealthRecord };
  restart_backend: { args: Record<string, never>; answer: HealthRecord };
  set_taskbar_attention: { args: { on: boolean }; answer: null };
  open_in_editor: { args: { path: string }; answer: null };
  install_update: { args: { version: string }; answer: null };
}

export type ShellCommand = keyof ShellCommands;

export type WindowTheme = 'light' | 'dark';

/** What the shell tells about the program. */
export interface AppInfo {
  name: string;
  version: string;
  /** "development" or "release". */
  build?: string;
  /** The window toolkit and web view the program runs on, with their versions. */
  toolkit?: string;
}

/** The file-open dialog: one or several files, or one or several folders. */
export interface OpenDialogOptions {
  title: string;
  directory: boolean;
  multiple: boolean;
}

/** What the page may ask of the shell. Every member answers a promise. */
export interface QuillmoorBridge {
  /** Runs a named command; rejects with the shell's failure text. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  openUrl(url: string): Promise<void>;
  /** Null follows the system's theme. */
  setTheme(theme: WindowTheme | null): Promise<void>;
  setBackgroundColor(hex: string): Promise<void>;
  appInfo(): Promise<AppInfo>;
  /** Opens a folder of the application's own with the system's file manager. */
  openPath?(path: string): Promise<void>;
  /** Shows the file manager at the folder that holds the path. */
  revealPath?(path: string): Promise<void>;
  /** The chosen path (a list with `multiple`), or null when the user cancelled. */
  openDialog?(options: OpenDialogOptions): Promise<string | string[] | null>;
  /** Benchmark runs only: records a mark, timestamped by the shell when it arrives. */
  benchMark?(name: string, data?: unknown): Promise<null>;
}

declare global {
  interface Window {
    __QUILLMOOR__?: QuillmoorBridge;
  }
}

/** The bridge, or null outside the desktop shell (or when something else sits at its name). */
export function getShellBridge(): QuillmoorBridge | null {
  if (typeof window === 'undefined') return null;
  const bridge: unknown = window.__QUILLMOOR__;
  if (typeof bridge !== 'object' || bridge === null) return null;
  if (typeof (bridge as { invoke?: unknown }).invoke !== 'function') return null;
  return bridge as QuillmoorBridge;
}

export function isDesktopShell(): boolean {
  return getShellBridge() !== null;
}

/** Raised by `invokeShell`; its message is the shell's own failure text. */
export class ShellCommandError extends Error {
  readonly command: ShellCommand;

  constructor(command: ShellCommand, message: string) {
    super(message);
    this.name = 'ShellCommandError';
    this.command = command;
  }
}

function failureText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

/**
 * Runs a shell command. Rejects with `ShellCommandError` when there is no shell or the command
 * fails; callers that want a quiet absent result use the wrappers of the service client.
 */
export async function invokeShell<C extends ShellCommand>(
  command: C,
  ...args: ShellCommands[C]['args'] extends Record<string, never> ? [] : [ShellCommands[C]['args']]
): Promise<ShellCommands[C]['answer']> {
  const bridge = getShellBridge();
  if (!bridge) throw new ShellCommandError(command, 'The desktop shell is not available.');
  try {
    return (await bridge.invoke(command, args[0] ?? {})) as ShellCommands[C]['answer'];
  } catch (reason) {
    throw new ShellCommandError(command, failureText(reason));
  }
}
