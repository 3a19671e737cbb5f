import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { RemoteContactsRecord } from '../../../../foundation/api/types';
import type { TabBodyProps } from '../../frame/types';
import { RemoteContactsTab } from './RemoteContactsTab';

const api = vi.hoisted(() => ({ remoteContacts: vi.fn(), askRemoteContact: vi.fn() }));
vi.mock('../../../../foundation/api', () => ({ api }));

const BEA = '444455556666';
const record: RemoteContactsRecord = {
  configured: true,
  card: { name: 'Ada', number: '111122223333' },
  context: '',
  contacts: [{ number: BEA, name: 'Bea', status: 'connected' }],
  exchanges: [],
};

const props = { slug: 'ada', agent: null, agentName: 'Ada' } as unknown as TabBodyProps;

describe('sending a question', () => {
  beforeEach(() => {
    api.remoteContacts.mockReset().mockResolvedValue(record);
    api.askRemoteContact.mockReset();
  });

  it('resends a failed question under the same id and makes a new one when the text changes', async () => {
    api.askRemoteContact.mockRejectedValueOnce(new Error('offline')).mockRejectedValueOnce(new Error('offline')).mockResolvedValue(undefined);
    render(<RemoteContactsTab {...props} />);
    fireEvent.change(await screen.findByLabelText('Contact'), { target: { value: BEA } });
    const question = screen.getByLabelText('Question for Bea');
    const send = () => fireEvent.click(screen.getByRole('button', { name: 'Send question' }));

    fireEvent.change(question, { target: { value: ' Free on Friday? ' } });
    send();
    await screen.findByText('offline');
    send();
    await waitFor(() => expect(api.askRemoteContact).toHaveBeenCalledTimes(2));
    await screen.findByText('offline');
    fireEvent.change(question, { target: { value: 'Free on Saturday?' } });
    send();
    await screen.findByText('Sent the question.');

    const [first, again, changed] = api.askRemoteContact.mock.calls;
    expect(first.slice(0, 3)).toEqual(['ada', BEA, 'Free on Friday?']);
    expect(again[3]).toBe(first[3]);
    expect(changed[3]).not.toBe(first[3]);
    expect(changed[3]).toMatch(/^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$/);
    expect((question as HTMLTextAreaElement).value).toBe('');
  });

  it('shows a failed first load with Retry, which then loads the contacts', async () => {
    api.remoteContacts.mockReset().mockRejectedValueOnce(new Error('gone')).mockResolvedValue(record);
    render(<RemoteContactsTab {...props} />);
    await screen.findByText('gone');
    expect(screen.queryByLabelText('Contact')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByLabelText('Contact')).not.toBeDisabled();
    expect(screen.queryByText('gone')).toBeNull();
  });
});
