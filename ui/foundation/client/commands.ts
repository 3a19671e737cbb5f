// Quiet wrappers over the shell commands that concern the service's life. Outside the desktop
// shell (a plain browser) and on any failure they give an absent result instead of throwing,
// so the interface still loads.

import { getShellBridge, invokeShell, isDesktopShell, type AppInfo, type HealthRecord } from '../shell/bridge';

function asHealthRecord(answer: unknown): HealthRecord | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const record = answer as Record<string, unknown>;
  if (typeof record.status !== 'string') return null;
  return {
    status: record.status,
    error: typeof record.error === 'string' ? record.error : null,
    log_tail: Array.isArray(record.log_tail)
      ? record.log_tail.filter((line): line is string => typeof line === 'string')
      : [],
  };
}

/** The service's health, or null without a shell or when the command fails. */
export async function backendHealth(): Promise<HealthRecord | null> {
  try {
    return asHealthRecord(await invokeShell('backend_health'));
  } catch {
    return null;
  }
}

/** Restarts the service the shell owns; the caller polls `backendHealth` afterwards. */
export async function restartBackend(): Promise<HealthRecord | null> {
  try {
    return asHealthRecord(await invokeShell('restart_backend'));
  } catch {
    return null;
  }
}

export async function openInEditor(path: string): Promise<void> {
  try {
    await invokeShell('open_in_editor', { path });
  } catch (failure) {
    console.warn('[openInEditor] could not open the file in an editor', failure);
  }
}

/** Whether the service runs on this computer: false outside the shell and on any failure. */
export async function backendIsLocal(): Promise<boolean> {
  try {
    return (await invokeShell('backend_is_local')) === true;
  } catch {
    return false;
  }
}

/**
 * Turns the taskbar badge on or off. Outside the desktop shell there is no taskbar button to
 * flag; a failing command is logged and otherwise ignored.
 */
export async function setTaskbarAttention(on: boolean): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    await invokeShell('set_taskbar_attention', { on });
  } catch (failure) {
    console.warn('[taskbarAttention] could not change the taskbar badge', failure);
  }
}

/** What the shell tells about the program, or null outside the shell and on any failure. */
export async function appInfo(): Promise<AppInfo | null> {
  const bridge = getShellBridge();
  if (!bridge) return null;
  try {
    const answer: unknown = await bridge.appInfo();
    if (typeof answer !== 'object' || answer === null) return null;
    const info = answer as Record<string, unknown>;
    if (typeof info.name !== 'string' || typeof info.version !== 'string') return null;
    const optional = (value: unknown) => (typeof value === 'string' && value !== '' ? value : undefined);
    return { name: info.name, version: info.version, build: optional(info.build), toolkit: optional(info.toolkit) };
  } catch {
    return null;
  }
}
