import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../foundation/client/errors';
import { useDeploymentStore } from '../../foundation/frame/deploymentStore';
import { parseContextLimit } from '../runtime/contextLimit';
import { INVALID_CONTEXT_LIMIT, NewAgentDialog, NOT_STARTED_WARNING } from './NewAgentDialog';

// With reduced motion the forge skips its strikes, so a creation settles within a quarter second.
beforeEach(() => {
  vi.stubGlobal('matchMedia', (query: string) => ({
    matches: query.includes('reduce'),
    addEventListener: () => {},
    removeEventListener: () => {},
  }));
  useDeploymentStore.setState({ deployment: 'local', engines: { gemini: { available: true } } });
});
afterEach(() => vi.unstubAllGlobals());

describe('parseContextLimit', () => {
  it.each([
    ['1048576', 1048576],
    ['0', null],
    ['1e6', null],
    ['1,048,576', null],
    [' 42', null],
    ['9007199254740993', null],
    ['', null],
  ])('reads %j as %s', (text, value) => {
    expect(parseContextLimit(text)).toBe(value);
  });
});

const gemini = {
  getGeminiAccount: vi.fn(async () => ({ available: true, installed: true, connected: true, tier: 'Pro' })),
  startGeminiLogin: vi.fn(),
  cancelGeminiLogin: vi.fn(),
  logoutGemini: vi.fn(),
};

function open(onCreate = vi.fn()) {
  const prime = vi.fn();
  const onClose = vi.fn();
  render(<NewAgentDialog isOpen onClose={onClose} onCreate={onCreate} primeForgeSound={prime} accounts={{ gemini }} />);
  return { onCreate, prime, onClose };
}

describe('NewAgentDialog', () => {
  it('opens with the focus in the name field, so typing at once names the agent, and gives it back on closing', async () => {
    const opener = document.body.appendChild(document.createElement('button'));
    opener.focus();
    const { rerender } = render(<NewAgentDialog isOpen onClose={vi.fn()} onCreate={vi.fn()} primeForgeSound={vi.fn()} />);
    const name = screen.getByLabelText('Name');
    expect(document.activeElement).toBe(name);
    await userEvent.keyboard('Ada');
    expect(name).toHaveValue('Ada');
    rerender(<NewAgentDialog isOpen={false} onClose={vi.fn()} onCreate={vi.fn()} primeForgeSound={vi.fn()} />);
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it('keeps Create Agent disabled while the name gives no slug', () => {
    open();
    const create = screen.getByRole('button', { name: 'Create Agent' });
    expect(create).toBeDisabled();
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: '---' } });
    expect(create).toBeDisabled();
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: ' Research Bot 2! ' } });
    expect(create).toBeEnabled();
    expect(screen.getByText('research-bot-2')).toBeInTheDocument();
  });

  it('refuses an invalid Gemini context limit without creating anything', () => {
    const { onCreate, prime } = open();
    fireEvent.change(screen.getByLabelText('Agent runtime'), { target: { value: 'gemini' } });
    fireEvent.change(screen.getByLabelText('Gemini context limit (tokens)'), { target: { value: '1,048,576' } });
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'Gem' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create Agent' }));
    expect(screen.getByRole('alert')).toHaveTextContent(INVALID_CONTEXT_LIMIT);
    expect(prime).toHaveBeenCalledOnce();
    expect(onCreate).not.toHaveBeenCalled();
  });

  it('returns to the filled form with the mapped text when the name is taken', async () => {
    const onCreate = vi.fn(() => Promise.reject(new ApiError(409, JSON.stringify({ detail: "agent 'scout' already exists" }))));
    open(onCreate);
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'Scout' } });
    fireEvent.click(screen.getByRole('radio', { name: '🧭' }));
    fireEvent.click(screen.getByRole('button', { name: 'Create Agent' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('An agent named "scout" already exists. Choose a different name.');
    expect(screen.getByLabelText('Name')).toHaveValue('Scout');
    expect(screen.getByRole('radio', { name: '🧭' })).toHaveAttribute('aria-checked', 'true');
    expect(onCreate).toHaveBeenCalledWith({ name: 'Scout', emoji: '🧭', identity: '' });
  });

  it('reveals the agent, warns when it did not start, and cannot be closed while forging', async () => {
    let finish!: (value: { slug: string; directory: string; started: boolean }) => void;
    const onCreate = vi.fn(() => new Promise<{ slug: string; directory: string; started: boolean }>((resolve) => (finish = resolve)));
    const { onClose } = open(onCreate);
    fireEvent.change(screen.getByLabelText('Agent runtime'), { target: { value: 'gemini' } });
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'Gem' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create Agent' }));
    await waitFor(() => expect(onCreate).toHaveBeenCalled());
    expect(onCreate).toHaveBeenCalledWith({ name: 'Gem', emoji: '🤖', identity: '', engine: 'gemini', gemini: { context_window: 1048576 } });
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(screen.getByRole('button', { name: 'Close' })).toBeDisabled();
    expect(onClose).not.toHaveBeenCalled();
    finish({ slug: 'gem', directory: '', started: false });
    expect(await screen.findByText(NOT_STARTED_WARNING)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(onClose).toHaveBeenCalled();
  });
});
