import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../../foundation/api';
import type { AgentConfigDoc } from '../../../foundation/api/types';
import { ApiError } from '../../../foundation/client/errors';
import { resetChatStore, useChatStore } from '../../../conversations/store/useChatStore';
import { useDeploymentStore } from '../../../foundation/frame/deploymentStore';
import { HeaderModelControls } from './HeaderModelControls';

beforeEach(() => {
  resetChatStore();
  useDeploymentStore.setState({ authMode: 'subscription', deployment: 'desktop' });
  vi.spyOn(api, 'getRanModels').mockResolvedValue(['claude-opus-4-1-20250805']);
});

describe('the chat header’s model and effort', () => {
  it('reads the document, labels the model by what ran, and writes a chosen family', async () => {
    let doc: AgentConfigDoc = { engine: 'claude', claude: { model: 'claude-opus-4-1-20250805', effort: 'high' } };
    vi.spyOn(api, 'getAgentConfig').mockImplementation(async () => structuredClone(doc));
    const put = vi.spyOn(api, 'putAgentConfig').mockImplementation(async (_slug, next) => {
      doc = next;
      return {};
    });
    render(<HeaderModelControls slug="ada" />);
    const model = await screen.findByRole('button', { name: 'Model: Opus 4.1' });
    expect(model).toHaveAttribute('title', 'Claude model: claude-opus-4-1-20250805. Click to switch.');
    expect(await screen.findByRole('button', { name: 'Effort High' })).toHaveAttribute('title', 'Claude effort: High. Click to switch.');

    fireEvent.click(model);
    expect(screen.getByRole('menuitemradio', { name: 'Opus' })).toHaveAttribute('aria-checked', 'true');
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Haiku' }));
    expect(useChatStore.getState().agentModel.ada).toBe('haiku');
    await waitFor(() => expect(screen.queryByRole('menu')).not.toBeInTheDocument());
    expect(put).toHaveBeenCalledWith('ada', { engine: 'claude', claude: { model: 'haiku', effort: 'high' } }, { description: 'Switch Claude model' });
  });

  it('puts the effort back and says why when the write is refused or the runtime moved', async () => {
    vi.spyOn(api, 'getAgentConfig').mockResolvedValueOnce({ claude: {} }).mockResolvedValue({ engine: 'claude' });
    vi.spyOn(api, 'putAgentConfig').mockRejectedValue(new ApiError(422, JSON.stringify({ detail: 'claude.effort must be one of low, medium, high.' })));
    useChatStore.setState({ agentModel: { ada: 'sonnet' }, agentEngine: { ada: 'claude' } });
    render(<HeaderModelControls slug="ada" />);
    const effort = await screen.findByRole('button', { name: 'Effort xHigh' });
    expect(effort).toHaveAttribute('title', 'Claude effort: xHigh (default — not explicitly set). Click to switch.');
    fireEvent.click(effort);
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Max' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('claude.effort must be one of low, medium, high.');
    expect(useChatStore.getState().agentEffort.ada).toBe('');

    vi.spyOn(api, 'getAgentConfig').mockResolvedValue({ engine: 'codex' });
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Low' }));
    expect(await screen.findByText('Agent runtime changed. Reopen the model controls.')).toBeInTheDocument();
  });

  it('shows the account’s models for a ChatGPT agent and writes the chosen one', async () => {
    vi.spyOn(api, 'getAgentConfig').mockResolvedValue({ engine: 'codex', codex: { model: null, effort: 'high' } });
    vi.spyOn(api, 'getRuntimeModels').mockResolvedValue({
      engine: 'codex',
      models: [
        { model: 'gpt-5-codex', displayName: 'GPT-5 Codex', isDefault: true, supportedReasoningEfforts: ['low', 'high'], defaultReasoningEffort: 'low' },
        { model: 'gpt-5-mini', displayName: 'GPT-5 Mini', supportedReasoningEfforts: ['low'] },
      ],
    });
    const put = vi.spyOn(api, 'putAgentConfig').mockResolvedValue({});
    useChatStore.setState({ agentModel: { ada: 'sonnet' }, agentEffort: { ada: '' }, agentEngine: { ada: 'claude', bruno: 'codex' } });
    const { rerender } = render(<HeaderModelControls slug="ada" />);
    await screen.findByRole('button', { name: 'Model: Sonnet' });
    rerender(<HeaderModelControls slug="bruno" />);
    const model = await screen.findByRole('combobox', { name: 'ChatGPT model' });
    expect(screen.queryByRole('button', { name: /^Model:|^Effort/ })).not.toBeInTheDocument();
    await waitFor(() => expect(model).toHaveValue('gpt-5-codex'));
    expect(screen.getByRole('combobox', { name: 'ChatGPT effort' })).toHaveValue('high');
    fireEvent.change(model, { target: { value: 'gpt-5-mini' } });
    await waitFor(() => expect(put).toHaveBeenCalled());
    expect(put.mock.calls[0][1]).toEqual({ engine: 'codex', codex: { model: 'gpt-5-mini', effort: null } });
    await waitFor(() => expect(useChatStore.getState().agentModel.bruno).toBe('gpt-5-mini'));
  });
});
