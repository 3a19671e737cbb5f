import { useState } from 'react';
import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { AgentStatus, StatusWord, ToolStatusIcon } from '../status/AgentStatus';
import { ConfirmDialog } from './ConfirmDialog';

describe('ConfirmDialog', () => {
  it('enables confirming only once the typed word matches, ignoring case and blanks', () => {
    const onConfirm = vi.fn();
    render(<ConfirmDialog title="Delete Ada?" body="Gone for good." confirmLabel="Delete" typedConfirm="ada" onConfirm={onConfirm} onCancel={() => {}} danger />);
    const confirm = screen.getByRole('button', { name: 'Delete' });
    expect(screen.getByText('Type ada to confirm.')).toBeInTheDocument();
    expect(confirm).toBeDisabled();
    fireEvent.change(screen.getByRole('textbox', { name: 'Type ada to confirm' }), { target: { value: ' ADA ' } });
    expect(confirm).toBeEnabled();
    fireEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalledOnce();
  });

  it('cancels on the backdrop and on Escape', () => {
    const onCancel = vi.fn();
    render(<ConfirmDialog title="Sure?" body="" confirmLabel="Yes" onConfirm={() => {}} onCancel={onCancel} />);
    fireEvent.keyDown(screen.getByRole('dialog', { name: 'Sure?' }), { key: 'Escape' });
    fireEvent.mouseDown(document.querySelector('.modal-backdrop')!);
    expect(onCancel).toHaveBeenCalledTimes(2);
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeInTheDocument();
  });
});

describe('focus on closing', () => {
  function Page({ dropOpener }: { dropOpener: boolean }) {
    const [open, setOpen] = useState(false);
    const [gone, setGone] = useState(false);
    return (
      <div>
        <ul>
          {!gone && (
            <li>
              <button
                type="button"
                onClick={() => {
                  setOpen(true);
                  setGone(dropOpener);
                }}
              >
                Delete Crew
              </button>
            </li>
          )}
          <li>
            <button type="button">Open Garden</button>
          </li>
        </ul>
        {open && <ConfirmDialog title="Sure?" body="" confirmLabel="Yes" onConfirm={() => setOpen(false)} onCancel={() => setOpen(false)} />}
      </div>
    );
  }

  it.each([
    ['goes back to the opener', false, 'Delete Crew'],
    ['goes to a neighbour when the opener has gone meanwhile', true, 'Open Garden'],
  ])('%s', (_case, dropOpener, focused) => {
    render(<Page dropOpener={dropOpener} />);
    const opener = screen.getByRole('button', { name: 'Delete Crew' });
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Yes' }));
    expect(document.activeElement).toBe(screen.getByRole('button', { name: focused }));
  });
});

describe('status chips', () => {
  it.each([
    ['working', 'Working'],
    ['waiting', 'Waiting on you'],
    ['idle', 'Idle'],
    ['off', 'Off'],
    ['error', 'Stuck'],
  ] as const)('shows %s as %s', (status, word) => {
    render(<AgentStatus status={status} />);
    expect(screen.getByText(word)).toBeInTheDocument();
  });

  it('lets the caller replace the word', () => {
    render(<AgentStatus status="error" text="Disconnected" />);
    expect(screen.getByText('Disconnected')).toHaveAttribute('data-status', 'error');
  });

  it.each([
    ['running', ', running'],
    ['error', ', failed'],
    ['cancelled', ', stopped'],
    ['pending', ', queued'],
    ['something-new', ', done'],
  ])('reads tool status %s as %j', (status, text) => {
    const { container } = render(
      <>
        <StatusWord status={status} />
        <ToolStatusIcon status={status} />
      </>,
    );
    expect(container.querySelector('.visually-hidden')).toHaveTextContent(text);
    expect(container.querySelector('.tool-status-icon')).toHaveAttribute('aria-hidden', 'true');
  });
});
