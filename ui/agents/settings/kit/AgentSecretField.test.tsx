import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { AgentConfigDoc } from '../../../foundation/api/types';
import { ApiError } from '../../../foundation/client/errors';
import { getConfigPath } from '../config/configPath';
import type { SaveOutcome } from '../config/saveOutcome';
import { AGENT_SECRETS, combineOutcomes, secretInputProblem } from './agentSecrets';
import { AgentSecretField, type AgentSecretService } from './AgentSecretField';

const TELEGRAM = AGENT_SECRETS.telegram;
const PLAIN_NOTE = /^The current key is saved in plain text in tolve\.yaml\./;
const REFERENCE_NOTE = 'tolve.yaml points this key at an environment variable. A key you save here replaces that line.';
const APPLIED: SaveOutcome = { restartRequired: false, applied: true, reloadFailed: false };

function setup(doc: AgentConfigDoc, stored: string[] | null, service: Partial<AgentSecretService> = {}) {
  let current = doc;
  const save = vi.fn(async (change: (d: AgentConfigDoc) => AgentConfigDoc, _description: string) => {
    current = change(current);
    return APPLIED;
  });
  const refresh = vi.fn(async () => undefined);
  const onOutcome = vi.fn();
  const calls: AgentSecretService = {
    setAgentSecret: vi.fn(async () => ({ reloaded: { changes: ['telegram.token updated (requires restart)'] } })),
    deleteAgentSecret: vi.fn(async () => ({ reloaded: null })),
    getAgentConfig: vi.fn(async () => current),
    ...service,
  };
  render(
    <AgentSecretField
      slug="ada"
      definition={TELEGRAM}
      label="Bot token"
      hint="From @BotFather."
      config={{ doc, save }}
      storedKeys={{ keys: stored === null ? null : new Set(stored), refresh }}
      onOutcome={onOutcome}
      service={calls}
    />,
  );
  return { save, refresh, onOutcome, calls, current: () => current };
}

describe('the per-agent secret field', () => {
  it.each([
    ['nothing anywhere', {}, [], { shows: 'not set', placeholder: 'Paste it here', disabled: false }],
    ['the store has it', {}, [TELEGRAM.key], { shows: '•••••••• (set)' }],
    ['tolve.yaml has it in plain text', { telegram: { token: '1:abc' } }, [], { shows: '•••••••• (set in tolve.yaml)', note: PLAIN_NOTE, move: true }],
    ['tolve.yaml points at a variable', { telegram: { token: '${TOLVE_TELEGRAM_TOKEN}' } }, [], { shows: '•••••••• (set in tolve.yaml)', note: REFERENCE_NOTE, move: false }],
    ['the stored keys have not arrived', {}, null, { shows: 'not set', placeholder: 'Paste it here', disabled: true }],
    ['only a blank line in tolve.yaml', { telegram: { token: '  ' } }, [], { shows: 'not set', placeholder: 'Paste it here', disabled: false }],
  ] as const)('when %s', (_case, doc, stored, expected) => {
    setup(doc as AgentConfigDoc, stored === null ? null : [...stored]);
    expect(screen.getByText(expected.shows)).toBeInTheDocument();
    if ('placeholder' in expected) {
      const input = screen.getByLabelText('Bot token');
      expect(input).toHaveAttribute('placeholder', expected.placeholder);
      expect(input).toHaveAttribute('type', 'password');
      expect(input).toHaveAttribute('autocomplete', 'off');
      expect(input).toHaveProperty('disabled', expected.disabled);
      expect(screen.getByRole('button', { name: 'Save' })).toBeDisabled();
      return;
    }
    fireEvent.click(screen.getByRole('button', { name: 'Replace Bot token' }));
    expect(screen.getByLabelText('Bot token')).toHaveAttribute('placeholder', 'Paste the new value');
    if ('note' in expected) {
      expect(screen.getByText(expected.note)).toBeInTheDocument();
      expect(screen.queryByRole('button', { name: 'Move current key' }) !== null).toBe(expected.move);
    }
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.getByText(expected.shows)).toBeInTheDocument();
  });

  it.each([
    ['', 'Paste the Telegram bot token first.'],
    ['123 456', 'The Telegram bot token has a space or line break inside it. Copy it again as one piece and paste it here.'],
    ['  1:abc \n', null],
  ])('checks %j before sending it', (text, problem) => {
    expect(secretInputProblem(text, TELEGRAM.noun)).toBe(problem);
  });

  it('stores a pasted key, takes the plain copy out of tolve.yaml, and reports both steps together', async () => {
    const { save, calls, onOutcome, refresh, current } = setup({ telegram: { token: '1:old', enabled: true } }, []);
    fireEvent.click(screen.getByRole('button', { name: 'Replace Bot token' }));
    fireEvent.change(screen.getByLabelText('Bot token'), { target: { value: '  2:new  ' } });
    fireEvent.keyDown(screen.getByLabelText('Bot token'), { key: 'Enter' });
    await waitFor(() => expect(onOutcome).toHaveBeenCalledWith({ restartRequired: true, applied: true, reloadFailed: false }));
    expect(calls.setAgentSecret).toHaveBeenCalledWith('ada', TELEGRAM.key, '2:new');
    expect(save.mock.calls[0][1]).toBe('Move the Telegram bot token out of tolve.yaml');
    expect(current()).toEqual({ telegram: { enabled: true } });
    expect(refresh).toHaveBeenCalled();
  });

  it('says the old key still counts when it could not be taken out of tolve.yaml', async () => {
    const { save, refresh } = setup({ telegram: { token: '${TOKEN}' } }, []);
    save.mockRejectedValueOnce(new ApiError(409, '{"detail":"tolve.yaml could not be read."}'));
    fireEvent.click(screen.getByRole('button', { name: 'Replace Bot token' }));
    fireEvent.change(screen.getByLabelText('Bot token'), { target: { value: '2:new' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'The key is saved, but the old one couldn’t be removed from tolve.yaml and still takes priority: tolve.yaml could not be read.',
    );
    expect(refresh).toHaveBeenCalled();
  });

  it('moves the plain key as it is, unless tolve.yaml no longer holds it', async () => {
    const moved = setup({ telegram: { token: ' 1:plain ' } }, []);
    fireEvent.click(screen.getByRole('button', { name: 'Replace Bot token' }));
    fireEvent.click(screen.getByRole('button', { name: 'Move current key' }));
    await waitFor(() => expect(moved.calls.setAgentSecret).toHaveBeenCalledWith('ada', TELEGRAM.key, '1:plain'));
    await waitFor(() => expect(moved.save.mock.calls[0][1]).toBe('Move the Telegram bot token to the secret store'));
    expect(getConfigPath(moved.current(), TELEGRAM.path)).toBeUndefined();
  });

  it('refuses to move a key someone already took out of tolve.yaml', async () => {
    const gone = setup({ telegram: { token: '1:plain' } }, [], { getAgentConfig: vi.fn(async () => ({ telegram: {} })) });
    fireEvent.click(screen.getByRole('button', { name: 'Replace Bot token' }));
    fireEvent.click(screen.getByRole('button', { name: 'Move current key' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('tolve.yaml has no Telegram bot token to move any more. Paste the key instead.');
    expect(gone.calls.setAgentSecret).not.toHaveBeenCalled();
  });

  it('removes the key from the store and from tolve.yaml', async () => {
    const { calls, save } = setup({ telegram: { token: '1:plain' } }, [TELEGRAM.key]);
    fireEvent.click(screen.getByRole('button', { name: 'Remove Bot token' }));
    await waitFor(() => expect(save).toHaveBeenCalled());
    expect(calls.deleteAgentSecret).toHaveBeenCalledWith('ada', TELEGRAM.key);
    expect(save.mock.calls[0][1]).toBe('Remove the Telegram bot token');
  });

  it('joins the outcomes of several steps', () => {
    expect(combineOutcomes([])).toBeNull();
    expect(
      combineOutcomes([
        { restartRequired: false, applied: true, reloadFailed: false },
        { restartRequired: true, applied: false, reloadFailed: true, blockedBy: ['engine'] },
      ]),
    ).toEqual({ restartRequired: true, applied: true, reloadFailed: true, blockedBy: ['engine'] });
  });
});
