import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../client/errors';
import { AnthropicKeyStep, BillingChoice, type KeyStepService } from './HostedProvider';

const service = vi.hoisted(() => ({
  getCloudClaudeAccount: vi.fn(() => new Promise(() => {})),
  setSecret: vi.fn(() => Promise.resolve()),
  verifyAuth: vi.fn(() => Promise.resolve({ auth_state: 'ok', checked: true })),
}));
vi.mock('../api', () => ({ api: service }));

const GOOD_KEY = `sk-ant-api03-${'x'.repeat(40)}`;

function keyService(verdict: string | Error) {
  return {
    setSecret: vi.fn((_key: string, _value: string) => Promise.resolve()),
    verifyAuth: vi.fn(() => (verdict instanceof Error ? Promise.reject(verdict) : Promise.resolve({ auth_state: verdict, checked: true }))),
  } satisfies KeyStepService;
}

function typeKeyAndSave(text: string) {
  fireEvent.change(screen.getByLabelText('Anthropic API key', { selector: 'input[type="password"]' }), { target: { value: text } });
  fireEvent.click(screen.getByRole('button', { name: 'Save' }));
}

describe('AnthropicKeyStep', () => {
  it('refuses a malformed key next to the field and never saves it', () => {
    const service = keyService('ok');
    render(<AnthropicKeyStep keyWorks={false} onAccept={vi.fn()} service={service} />);
    typeKeyAndSave('sk-ant-abc def');
    expect(screen.getByRole('alert')).toHaveTextContent('space or a line break');
    expect(service.setSecret).not.toHaveBeenCalled();
  });

  it.each([
    ['ok', 'accepts', null],
    ['api_key_invalid', 'stays', 'Anthropic rejected this key. Check that you copied all of it, then save it again.'],
    [new Error('offline'), 'offers to go on', 'We couldn\'t check the key with Anthropic right now.'],
  ] as const)('after saving, a check that answers %s %s', async (verdict, _what, text) => {
    const service = keyService(verdict);
    const onAccept = vi.fn();
    render(<AnthropicKeyStep keyWorks={false} onAccept={onAccept} service={service} />);
    typeKeyAndSave(`  ${GOOD_KEY} `);
    await waitFor(() => expect(service.verifyAuth).toHaveBeenCalled());
    expect(service.setSecret).toHaveBeenCalledWith('ANTHROPIC_API_KEY', GOOD_KEY);
    if (text === null) {
      await waitFor(() => expect(onAccept).toHaveBeenCalledOnce());
      return;
    }
    expect(await screen.findByText(text, { exact: false })).toBeInTheDocument();
    expect(onAccept).not.toHaveBeenCalled();
    if (verdict instanceof Error) {
      fireEvent.click(screen.getByRole('button', { name: 'Continue anyway' }));
      expect(onAccept).toHaveBeenCalledOnce();
    }
  });

  it('checks a key believed to work and offers to keep it', async () => {
    const onAccept = vi.fn();
    render(<AnthropicKeyStep keyWorks onAccept={onAccept} service={keyService('ok')} />);
    expect(screen.getByText('Checking your key with Anthropic…')).toBeInTheDocument();
    expect(await screen.findByText('Your Anthropic API key is set and working.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect(onAccept).toHaveBeenCalledOnce();
  });
});

describe('BillingChoice', () => {
  it.each([
    [new ApiError(422, JSON.stringify({ detail: 'Workspace billing is locked by your admin.' })), 'Workspace billing is locked by your admin.'],
    [new TypeError('Failed to fetch'), 'Could not select API-key billing. Try again.'],
  ])('a failed API-key selection says why (%s)', async (failure, text) => {
    const selectCloudBilling = vi.fn(() => Promise.reject(failure));
    render(<BillingChoice keyWorks={false} onAccept={vi.fn()} service={{ selectCloudBilling }} />);
    fireEvent.click(screen.getByRole('radio', { name: 'Anthropic API key' }));
    // The key step saves and checks the key; its accept action then selects API-key billing.
    typeKeyAndSave(GOOD_KEY);
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(selectCloudBilling).toHaveBeenCalledWith('api_key');
  });
});
