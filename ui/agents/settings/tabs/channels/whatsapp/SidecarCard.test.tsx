import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { WhatsAppSidecarRecord } from '../../../../../foundation/api/types';
import { manualTimers } from '../../../../../test/pollTimers';
import { SidecarCard, type SidecarService } from './SidecarCard';

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

const waiting = (n: number): WhatsAppSidecarRecord => ({ state: 'running', connection: 'waiting_qr', qr_data_url: `data:image/svg+xml;base64,${n}` });

describe('the sidecar card', () => {
  it('shows the pairing code while waiting, only the latest answer, then the linked phone', async () => {
    const answers = [deferred<WhatsAppSidecarRecord>(), deferred<WhatsAppSidecarRecord>(), deferred<WhatsAppSidecarRecord>()];
    let asked = 0;
    const service: SidecarService = { getWhatsAppSidecar: vi.fn(() => answers[asked++].promise), relinkWhatsAppSidecar: vi.fn() };
    const clock = manualTimers();
    render(<SidecarCard slug="ada" record={{}} service={service} timers={clock.timers} />);
    expect(screen.getByText('Checking sidecar status…')).toBeInTheDocument();

    act(() => clock.fire());
    await act(async () => answers[1].resolve(waiting(2)));
    await act(async () => answers[0].resolve(waiting(1)));
    expect(screen.getByRole('img', { name: 'WhatsApp pairing QR code' })).toHaveAttribute('src', 'data:image/svg+xml;base64,2');
    expect(screen.getByRole('status')).toHaveTextContent('Waiting for QR scan');

    act(() => clock.fire());
    await act(async () => answers[2].resolve({ state: 'running', connection: 'open', linked_phone: '+5218112345678' }));
    expect(screen.getByRole('status')).toHaveTextContent('Connected as +5218112345678');
    expect(screen.queryByRole('img')).not.toBeInTheDocument();
  });

  it('re-links after asking, and shows the answer', async () => {
    const service: SidecarService = {
      getWhatsAppSidecar: vi.fn(async () => ({ state: 'logged_out', connection: 'close', last_error: 'The pairing code expired.' })),
      relinkWhatsAppSidecar: vi.fn(async () => waiting(9)),
    };
    render(<SidecarCard slug="ada" record={{}} service={service} timers={manualTimers().timers} />);
    expect(await screen.findByRole('alert')).toHaveTextContent('The pairing code expired.');
    fireEvent.click(screen.getByRole('button', { name: 'Re-link…' }));
    fireEvent.click(screen.getByRole('button', { name: 'Log out & scan a new QR' }));
    expect(await screen.findByRole('img', { name: 'WhatsApp pairing QR code' })).toHaveAttribute('src', 'data:image/svg+xml;base64,9');
    expect(service.relinkWhatsAppSidecar).toHaveBeenCalledWith('ada');
  });

  it('without a runtime, shows why and how to launch it by hand', async () => {
    const service: SidecarService = {
      getWhatsAppSidecar: vi.fn(async () => ({ state: 'no_runtime', last_error: 'Node.js is not installed.' })),
      relinkWhatsAppSidecar: vi.fn(),
    };
    render(<SidecarCard slug="ada" record={{ sidecar_url: 'http://127.0.0.1' }} service={service} timers={manualTimers().timers} />);
    expect(await screen.findByText('Node.js is not installed.')).toBeInTheDocument();
    expect(screen.getByText('Launch the sidecar')).toBeInTheDocument();
    expect(screen.getByText(/^sidecar_url has no usable port/)).toBeInTheDocument();
  });
});
