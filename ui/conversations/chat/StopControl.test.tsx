import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { ApiError } from '../../foundation/client/errors';
import { StopControl } from './StopControl';

describe('stop control', () => {
  it.each([
    ['the service’s explanation', new ApiError(500, '{"detail":"Agent ada is busy"}'), 'Agent ada is busy'],
    ['a network failure’s message', new TypeError('Failed to fetch'), 'Failed to fetch'],
    ['the fixed text when nothing is said', new Error(''), 'Failed to stop agent'],
  ])('a failed stop shows %s inside the confirmation', async (_case, failure, shown) => {
    render(<StopControl agentName="Ada" disabled={false} onStop={() => Promise.reject(failure)} />);
    await userEvent.click(screen.getByRole('button', { name: 'Stop Ada' }));
    await userEvent.click(screen.getByRole('button', { name: 'Stop agent' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(new RegExp(`^${shown}$`));
    expect(screen.getByRole('button', { name: 'Stop agent' })).toBeEnabled();
  });
});
