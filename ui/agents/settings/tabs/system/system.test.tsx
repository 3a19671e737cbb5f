import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ClaudeUpdateAnswer, ClaudeUpdateCheck, UpdateStatus } from '../../../../foundation/api/types';
import { useChatStore } from '../../../../conversations/store/useChatStore';
import { AboutSection } from './AboutSection';
import { AppUpdatePanel } from './AppUpdatePanel';
import { CLAUDE_UPDATING, claudeUpdaterView, countVersionClick, type ClaudeUpdaterInputs } from './systemRules';
import type { UpdatePanelService } from './useUpdateStatus';

describe('the Claude Code updater’s lines', () => {
  const check = (extra: Partial<ClaudeUpdateCheck> = {}): ClaudeUpdateCheck => ({ installed: '1.0.0', latest: '1.0.0', updateAvailable: false, ...extra });
  const settled = { loading: false, updating: false, result: null };
  const answer = (extra: Partial<ClaudeUpdateAnswer>): ClaudeUpdateAnswer => ({ ok: true, updated: false, from: '1.0.0', to: '1.0.0', ...extra });
  it.each<[string, ClaudeUpdaterInputs, string, string | null, string[]]>([
    ['loading', { ...settled, loading: true, check: null }, 'Checking…', null, []],
    ['up to date', { ...settled, check: check() }, 'v1.0.0', null, ['Up to date.']],
    ['a newer version', { ...settled, check: check({ latest: '1.1.0', updateAvailable: true }) }, 'v1.0.0', '1.1.0', []],
    ['updating', { ...settled, updating: true, check: check({ latest: '1.1.0', updateAvailable: true }) }, 'v1.0.0', '1.1.0', [CLAUDE_UPDATING]],
    ['updated', { ...settled, check: check({ installed: '1.1.0', latest: '1.1.0' }), result: answer({ updated: true, to: '1.1.0' }) }, 'v1.1.0', null, ['Updated to v1.1.0.']],
    ['ran without a change', { ...settled, check: check(), result: answer({}) }, 'v1.0.0', null, ['Update ran but the version did not change.']],
    ['failed with its error', { ...settled, check: check(), result: answer({ ok: false, error: 'npm failed' }) }, 'v1.0.0', null, ['npm failed']],
    ['the check unavailable', { ...settled, check: check({ latest: null, error: 'offline' }) }, 'v1.0.0', null, ['Couldn’t check for a newer version right now.']],
    ['not installed', { ...settled, check: check({ installed: null, latest: '1.1.0' }) }, 'Not installed', null, ['Quillmoor couldn’t find the Claude Code CLI on this machine.']],
  ])('%s', (_name, inputs, installed, available, lines) => {
    const view = claudeUpdaterView(inputs);
    expect(view.installed).toBe(installed);
    expect(view.available).toBe(available);
    expect(view.lines.map((line) => line.text)).toEqual(lines);
  });

  it('offers the updater’s output only after a run that changed nothing', () => {
    const failed = claudeUpdaterView({ ...settled, check: check(), result: answer({ output: 'npm ERR! 403' }) });
    expect(failed.output).toBe('npm ERR! 403');
    expect(claudeUpdaterView({ ...settled, check: check(), result: answer({ updated: true, to: '1.1.0', output: 'ok' }) }).output).toBeNull();
  });
});

describe('the developer-mode clicks on the version', () => {
  const clicksAt = (times: number[]) => {
    let clicks = { count: 0, at: -Infinity };
    return times.map((time) => {
      const counted = countVersionClick(clicks, time);
      clicks = counted.clicks;
      return counted.toggle;
    });
  };
  it.each<[string, number[], boolean[]]>([
    ['seven quick clicks toggle on the seventh', [0, 500, 1000, 1500, 2000, 2500, 3000], [false, false, false, false, false, false, true]],
    ['a pause over two seconds starts the count again', [0, 500, 1000, 3100, 3200, 3300, 3400, 3500, 3600], Array(9).fill(false)],
    ['exactly two seconds apart still counts', [0, 2000, 4000, 6000, 8000, 10000, 12000], [false, false, false, false, false, false, true]],
  ])('%s', (_name, times, toggles) => expect(clicksAt(times)).toEqual(toggles));

  it('seven clicks on the version switch developer mode and say so', async () => {
    useChatStore.setState({ devMode: false });
    render(<AboutSection hosted={false} appInfo={async () => ({ name: 'Quillmoor', version: '0.5.0', build: 'development', toolkit: 'GTK 3.24.41 · WebKitGTK 2.48.1' })} now={() => 0} />);
    const version = await screen.findByRole('button', { name: 'Version 0.5.0' });
    expect(screen.getByText(/Development build · GTK 3\.24\.41 · WebKitGTK 2\.48\.1/)).toBeTruthy();
    for (let i = 0; i < 7; i += 1) fireEvent.click(version);
    expect(useChatStore.getState().devMode).toBe(true);
    expect(screen.getByText('Developer mode enabled')).toBeTruthy();
  });

  it('keeps the first version when the shell does not answer', async () => {
    render(<AboutSection hosted appInfo={async () => null} />);
    await act(async () => undefined);
    expect(screen.getByRole('button', { name: 'Version 0.4.32' })).toBeTruthy();
    expect(screen.getByText(/AI agents that run in your Quillmoor Cloud workspace/)).toBeTruthy();
  });
});

describe('Quillmoor’s update panel', () => {
  afterEach(() => vi.useRealTimers());
  const upToDate: UpdateStatus = { state: 'up_to_date', installed: '0.4.32', latest: '0.4.32', check: true, checked_at: '2026-12-01T10:00:00Z' };
  const service = (first: UpdateStatus | null, overrides: Partial<UpdatePanelService> = {}): UpdatePanelService => ({
    getQuillmoorUpdate: vi.fn(async () => first),
    checkQuillmoorUpdate: vi.fn(async () => first),
    retryQuillmoorUpdate: vi.fn(async () => first),
    setQuillmoorUpdateCheck: vi.fn(async (on: boolean) => (first ? { ...first, check: on } : null)),
    ...overrides,
  });

  it('a failed check shows as no status until a check answers', async () => {
    const check = vi.fn<UpdatePanelService['checkQuillmoorUpdate']>().mockResolvedValueOnce(null).mockResolvedValueOnce({ ...upToDate, state: 'available', latest: '0.5.0' });
    render(<AppUpdatePanel service={service(upToDate, { checkQuillmoorUpdate: check })} />);
    await screen.findByText('You’re up to date.');
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    await screen.findByText('Couldn’t check for updates right now.');
    expect(screen.queryByRole('switch', { name: 'Check for updates automatically' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    await screen.findByText('Quillmoor 0.5.0 is ready.');
  });

  it('turns automatic checks off through the service and shows the answer', async () => {
    const svc = service(upToDate);
    render(<AppUpdatePanel service={svc} />);
    const toggle = await screen.findByRole<HTMLInputElement>('switch', { name: 'Check for updates automatically' });
    expect(toggle.checked).toBe(true);
    fireEvent.click(toggle);
    await waitFor(() => expect(toggle.checked).toBe(false));
    expect(svc.setQuillmoorUpdateCheck).toHaveBeenCalledWith(false);
  });

  it('shows a low-disk failure with its reason and offers no restart', async () => {
    const lowDisk: UpdateStatus = {
      ...upToDate,
      state: 'available',
      latest: '0.5.0',
      installable: true,
      download: { state: 'ready', version: '0.4.40' },
      last_result: { version: '0.5.0', from_version: '0.4.32', state: 'failed', reason: 'low_disk', finished_at: '2026-12-01T09:00:00Z' },
    };
    render(<AppUpdatePanel service={service(lowDisk)} />);
    await screen.findByText('The update to 0.5.0 couldn’t be installed, so nothing changed. There wasn’t enough free disk space.');
    expect(screen.queryByRole('button', { name: 'Restart to update' })).toBeNull();
  });

  it('a record with wrongly typed members reads as unknown', async () => {
    const broken = { state: 7, latest: ['0.5.0'], check: 'yes', checked_at: 'soon' } as unknown as UpdateStatus;
    render(<AppUpdatePanel service={service(broken)} />);
    await screen.findByText('Couldn’t check for updates right now.');
    expect(screen.getByText('Not checked yet')).toBeTruthy();
  });
});
