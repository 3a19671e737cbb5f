import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ClaudeSignInSlot } from '../frame/ClaudeSignInSlot';
import ClaudeSignInDialog from './ClaudeSignInDialog';
import { INITIAL_LOGIN_STATE, useDesktopClaudeLogin } from './loginStore';

const URL = 'https://claude.ai/oauth/authorize?code=true&state=0123456789abcdef0123456789abcdef';

afterEach(() => useDesktopClaudeLogin.setState({ ...INITIAL_LOGIN_STATE }));

function signingIn(patch = {}) {
  const cancel = vi.fn();
  const submitCode = vi.fn(async (_code: string) => {});
  useDesktopClaudeLogin.setState({ ...INITIAL_LOGIN_STATE, active: true, cancel, ...patch });
  return { cancel, submitCode };
}

describe('ClaudeSignInDialog', () => {
  it('waits for the address, then offers it to open, copy and read', async () => {
    const user = userEvent.setup();
    const openUrl = vi.fn(async () => false);
    const copyText = vi.fn(async () => {});
    const { submitCode } = signingIn();
    render(<ClaudeSignInDialog openUrl={openUrl} copyText={copyText} />);
    expect(screen.getByText('Waiting for Claude to prepare sign-in…')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Open browser' })).toBeNull();

    act(() => useDesktopClaudeLogin.setState({ url: URL, submitCode, progress: 'Waiting for you to approve access in your browser…' }));
    expect(screen.queryByText('Waiting for Claude to prepare sign-in…')).toBeNull();
    expect(screen.getByText('Waiting for you to approve access in your browser…')).toBeInTheDocument();
    expect(screen.getByLabelText('Claude sign-in link')).toHaveValue(URL);

    await user.click(screen.getByRole('button', { name: 'Open browser' }));
    expect(openUrl).toHaveBeenCalledWith(URL);
    expect(screen.getByRole('status')).toHaveTextContent('Could not open your browser. Copy the link below and open it yourself.');
    await user.click(screen.getByRole('button', { name: 'Copy link' }));
    expect(copyText).toHaveBeenCalledWith(URL);
    expect(screen.getByText('Link copied.')).toBeInTheDocument();
    copyText.mockRejectedValueOnce(new Error('denied'));
    await user.click(screen.getByRole('button', { name: 'Copy link' }));
    expect(screen.getByText('Select and copy the link below.')).toBeInTheDocument();
  });

  it('never shows an address that is not Anthropic’s sign-in page', () => {
    signingIn({ url: 'https://claude.example.com/oauth/authorize?x=1' });
    render(<ClaudeSignInDialog />);
    expect(screen.queryByLabelText('Claude sign-in link')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Open browser' })).toBeNull();
  });

  it('sends the one-time code trimmed, then waits for the verification; a refused code can be sent again', async () => {
    const user = userEvent.setup();
    const { submitCode } = signingIn();
    useDesktopClaudeLogin.setState({ url: URL, submitCode });
    submitCode.mockRejectedValueOnce(new Error('refused'));
    render(<ClaudeSignInDialog />);
    const field = screen.getByLabelText('One-time code');
    const submit = screen.getByRole('button', { name: 'Submit code' });
    expect(submit).toBeDisabled();
    await user.type(field, '  wrong  ');
    await user.click(submit);
    expect(submitCode).toHaveBeenLastCalledWith('wrong');
    expect(field).toHaveValue('');
    expect(screen.getByText('Could not submit the code. Check it or cancel and start again.')).toBeInTheDocument();

    await user.type(field, 'right{Enter}');
    expect(submitCode).toHaveBeenLastCalledWith('right');
    expect(screen.getByText('Verifying Claude sign-in…')).toBeInTheDocument();
    expect(screen.queryByLabelText('One-time code')).toBeNull();
    expect(screen.queryByText('Could not submit the code. Check it or cancel and start again.')).toBeNull();
  });

  it.each([
    ['the Cancel sign-in button', (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole('button', { name: 'Cancel sign-in' }))],
    ['Escape', (user: ReturnType<typeof userEvent.setup>) => user.keyboard('{Escape}')],
  ])('%s cancels the sign-in under way', async (_how, press) => {
    const user = userEvent.setup();
    const { cancel } = signingIn();
    render(<ClaudeSignInDialog />);
    await press(user);
    expect(cancel).toHaveBeenCalledTimes(1);
  });
});

describe('ClaudeSignInSlot', () => {
  it('shows nothing while idle, the dialog while signing in, and the failure until closed; focus goes back', async () => {
    const user = userEvent.setup();
    render(
      <>
        <button type="button">Sign in with Claude</button>
        <ClaudeSignInSlot />
      </>,
    );
    const opener = screen.getByRole('button', { name: 'Sign in with Claude' });
    opener.focus();
    expect(screen.queryByRole('dialog')).toBeNull();

    act(() => signingIn());
    await screen.findByRole('dialog', { name: 'Sign in to Claude' });
    // The dialog's code loads on first use, so it shows outside act(): its focus moves in the
    // effect that runs just after it shows.
    await waitFor(() => expect(screen.getByRole('heading', { name: 'Sign in to Claude' })).toHaveFocus());

    act(() => useDesktopClaudeLogin.setState({ ...INITIAL_LOGIN_STATE, error: 'Claude sign-in timed out. Try again, or run claude auth login in a terminal.' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('run claude auth login in a terminal');
    expect(screen.queryByText(/Finish signing in through your browser/)).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(useDesktopClaudeLogin.getState().error).toBeNull();
    expect(opener).toHaveFocus();
  });
});
