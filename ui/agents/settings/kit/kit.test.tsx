import { act, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { api } from '../../../foundation/api';
import { ApiError } from '../../../foundation/client/errors';
import { SaveStatus } from './SaveStatus';
import { timeZoneChoices } from './TimeZoneSelect';
import { useBackendIsLocal } from './useBackendIsLocal';
import type { RestartService } from './RestartBanner';
import { RestartBanner } from './RestartBanner';

describe('useBackendIsLocal', () => {
  it('is false outside the shell without asking', () => {
    const ask = vi.fn(async () => true);
    const { result } = renderHook(() => useBackendIsLocal({ inShell: () => false, ask }));
    expect(result.current).toBe(false);
    expect(ask).not.toHaveBeenCalled();
  });

  it.each([
    ['false', () => Promise.resolve(false), false],
    ['a failure', () => Promise.reject(new Error('no such command')), false],
    ['true', () => Promise.resolve(true), true],
  ])('inside the shell is true until the answer, then %s gives %s', async (_name, ask, settled) => {
    const { result } = renderHook(() => useBackendIsLocal({ inShell: () => true, ask }));
    expect(result.current).toBe(true);
    await act(async () => undefined);
    expect(result.current).toBe(settled);
  });
});

describe('time zone choices', () => {
  it('puts an unknown current value first and the default zone last when missing', () => {
    expect(timeZoneChoices('Mars/Base', ['Europe/Paris', 'UTC'])).toEqual(['Mars/Base', 'Europe/Paris', 'UTC', 'America/Mexico_City']);
    expect(timeZoneChoices('UTC', ['America/Mexico_City', 'UTC'])).toEqual(['America/Mexico_City', 'UTC']);
    expect(timeZoneChoices('', [])).toEqual(['America/Mexico_City']);
  });
});

describe('the save status line', () => {
  const idle = { saving: false, error: null, savedAt: null, outcome: null };

  it.each([
    [{ ...idle, saving: true }, 'Saving…'],
    [{ ...idle, error: 'No.' }, 'No.'],
    [{ ...idle, savedAt: 1, outcome: { applied: true, restartRequired: false, reloadFailed: false } }, 'Saved. The running agent was updated.'],
    [{ ...idle, savedAt: 1, outcome: null }, 'Saved.'],
    [idle, ''],
  ])('reads %j as %j', (state, text) => {
    const { container } = render(<SaveStatus state={state} />);
    expect(container.querySelector('.save-status-line')?.textContent).toBe(text);
  });

  it('offers a restart after a change that needs one, and hides the offer once the agent restarted', async () => {
    const stop = vi.spyOn(api, 'stopAgent').mockResolvedValue(undefined);
    const start = vi.spyOn(api, 'startAgent').mockResolvedValue(undefined);
    const state = { ...idle, savedAt: 5, outcome: { applied: true, restartRequired: true, reloadFailed: false } };
    render(<SaveStatus state={state} slug="ada" />);
    expect(screen.getByText('Saved.')).toBeInTheDocument();
    expect(screen.getByText('Restart applies these changes and ends the current conversation.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Restart' }));
    await waitFor(() => expect(screen.queryByRole('button', { name: /Restart/ })).not.toBeInTheDocument());
    expect(stop).toHaveBeenCalledWith('ada');
    expect(start).toHaveBeenCalledWith('ada');
  });

  it('does not start an agent that did not stop in time', async () => {
    const service: RestartService = { stopAgent: vi.fn(async () => Promise.reject(new ApiError(504, '{"detail":"timeout"}'))), startAgent: vi.fn() };
    render(<RestartBanner slug="ada" reloadFailed onRestarted={vi.fn()} service={service} />);
    fireEvent.click(screen.getByRole('button', { name: 'Restart' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The agent didn’t stop in time. Try again, or restart Quillmoor.');
    expect(service.startAgent).not.toHaveBeenCalled();
  });
});
