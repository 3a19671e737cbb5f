import { afterEach, describe, expect, it, vi } from 'vitest';
import { backendHealth, backendIsLocal, openInEditor, restartBackend, setTaskbarAttention } from './commands';
import { invokeShell, isDesktopShell, type QuillmoorBridge } from '../shell/bridge';

function installBridge(invoke: (command: string, args: Record<string, unknown>) => Promise<unknown>) {
  const spy = vi.fn(invoke);
  window.__QUILLMOOR__ = { invoke: spy } as unknown as QuillmoorBridge;
  return spy;
}

afterEach(() => {
  delete window.__QUILLMOOR__;
});

describe('shell command wrappers', () => {
  it('give quiet absent results in a plain browser', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(isDesktopShell()).toBe(false);
    expect(await backendHealth()).toBeNull();
    expect(await restartBackend()).toBeNull();
    expect(await backendIsLocal()).toBe(false);
    await setTaskbarAttention(true);
    await openInEditor('/tmp/a.md');
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0][0]).toMatch(/^\[openInEditor\]/);
    await expect(invokeShell('install_update', { version: '1.0.0' })).rejects.toThrow('The desktop shell is not available.');
  });

  it('pass the shell’s answers through, tidied at the edge', async () => {
    const invoke = installBridge(async (command) => {
      if (command === 'backend_health') return { status: 'failed', error: 'tolved exited: exit code: 1', log_tail: ['boom', 3] };
      if (command === 'restart_backend') return { status: 'starting', error: null, log_tail: [] };
      if (command === 'backend_is_local') return true;
      return null;
    });
    expect(await backendHealth()).toEqual({ status: 'failed', error: 'tolved exited: exit code: 1', log_tail: ['boom'] });
    expect(await restartBackend()).toEqual({ status: 'starting', error: null, log_tail: [] });
    expect(await backendIsLocal()).toBe(true);
    await setTaskbarAttention(false);
    await openInEditor('C:\\notes.md');
    expect(invoke.mock.calls).toEqual([
      ['backend_health', {}],
      ['restart_backend', {}],
      ['backend_is_local', {}],
      ['set_taskbar_attention', { on: false }],
      ['open_in_editor', { path: 'C:\\notes.md' }],
    ]);
  });

  it('turn failed commands into absent results; direct calls see the shell’s failure text', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    installBridge(async () => {
      throw 'not supported here';
    });
    expect(await backendHealth()).toBeNull();
    expect(await backendIsLocal()).toBe(false);
    await setTaskbarAttention(true);
    expect(warn.mock.calls[0][0]).toMatch(/^\[taskbarAttention\]/);
    await expect(invokeShell('install_update', { version: '1.0.0' })).rejects.toThrow('not supported here');
  });

  it('a health answer that is not a record is absent', async () => {
    installBridge(async () => 'running');
    expect(await backendHealth()).toBeNull();
  });
});
