import { useCallback, useRef, useState } from 'react';
import { api } from '../../../../../foundation/api';
import { errorText } from '../../../../../foundation/client/errors';
import type { WhatsAppRecord, WhatsAppSidecarRecord } from '../../../../../foundation/api/types';
import { ErrorLine, usePolling, windowTimers, type PollTimers } from '../../../kit';
import { LaunchCard } from './LaunchCard';
import { crmCaptureText, sidecarChip, type CrmCapture } from './whatsappRules';

export const SIDECAR_POLL_MS = 2000;

export type SidecarService = Pick<typeof api, 'getWhatsAppSidecar' | 'relinkWhatsAppSidecar'>;

function CrmLine({ sidecar }: { sidecar: WhatsAppSidecarRecord }) {
  const line = crmCaptureText(sidecar.crm_capture as CrmCapture | null | undefined);
  return line ? <p className="settings-note">{line}</p> : null;
}

function Relink({ slug, service, onAnswer }: { slug: string; service: SidecarService; onAnswer: (record: WhatsAppSidecarRecord) => void }) {
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  async function relink() {
    setBusy(true);
    setError('');
    try {
      onAnswer(await service.relinkWhatsAppSidecar(slug));
      setAsking(false);
    } catch (failure) {
      setError(errorText(failure) || 'Couldn’t re-link the sidecar. Try again.');
    } finally {
      setBusy(false);
    }
  }

  return (
    <div className="settings-inline">
      {!asking ? (
        <button type="button" className="button button--small button--quiet" onClick={() => setAsking(true)}>
          Re-link…
        </button>
      ) : (
        <>
          <button type="button" className="button button--small" disabled={busy} onClick={() => void relink()}>
            {busy ? 'Re-linking…' : 'Log out & scan a new QR'}
          </button>
          <button type="button" className="button button--small button--quiet" disabled={busy} onClick={() => setAsking(false)}>
            Cancel
          </button>
        </>
      )}
      {error && <ErrorLine>{error}</ErrorLine>}
    </div>
  );
}

export interface SidecarCardProps {
  slug: string;
  record: WhatsAppRecord;
  service?: SidecarService;
  timers?: PollTimers;
}

/** The local sidecar's state, asked every 2 seconds while shown: the pairing code while it waits, the linked phone once connected. */
export function SidecarCard({ slug, record, service = api, timers = windowTimers }: SidecarCardProps) {
  const [sidecar, setSidecar] = useState<WhatsAppSidecarRecord | null>(null);
  const [error, setError] = useState('');
  const latest = useRef(0);

  const apply = useCallback((ticket: number, next: WhatsAppSidecarRecord) => {
    if (ticket !== latest.current) return;
    setSidecar(next);
    setError('');
  }, []);

  const refresh = useCallback(() => {
    const ticket = ++latest.current;
    service.getWhatsAppSidecar(slug).then(
      (next) => apply(ticket, next),
      (failure: unknown) => ticket === latest.current && setError(errorText(failure) || 'Couldn’t check the sidecar.'),
    );
  }, [service, slug, apply]);

  usePolling(refresh, SIDECAR_POLL_MS, { timers });

  if (!sidecar) {
    return (
      <div className="sidecar-card" role="group" aria-label="Sidecar">
        <p className="sidecar-card-title">Sidecar</p>
        {error ? <ErrorLine>{error}</ErrorLine> : <p className="settings-note">Checking sidecar status…</p>}
      </div>
    );
  }

  const state = sidecar.state ?? '';
  if (state === 'not_configured' || state === 'no_runtime') {
    return (
      <div className="settings-setting">
        {state === 'no_runtime' && sidecar.last_error && <p className="settings-warning">{sidecar.last_error}</p>}
        <CrmLine sidecar={sidecar} />
        <LaunchCard record={record} />
        {error && <ErrorLine>{error}</ErrorLine>}
      </div>
    );
  }

  const chip = sidecarChip(sidecar);
  const open = sidecar.connection === 'open';
  const waitingQr = sidecar.connection === 'waiting_qr' && typeof sidecar.qr_data_url === 'string' && sidecar.qr_data_url !== '';
  const showsError = state === 'failed' || state === 'port_busy' || state === 'logged_out';
  return (
    <div className="sidecar-card" role="group" aria-label="Sidecar">
      <div className="sidecar-card-head">
        <p className="sidecar-card-title">Sidecar</p>
        <span className={`state-chip state-chip--${chip.tone}`} role="status">
          {chip.text}
        </span>
      </div>
      <CrmLine sidecar={sidecar} />
      {waitingQr && (
        <>
          <p className="settings-warning">
            Scan from a dedicated WhatsApp account — not your personal number. Baileys is an unofficial client and the scanning number can be banned.
          </p>
          <img className="sidecar-qr" src={sidecar.qr_data_url ?? ''} alt="WhatsApp pairing QR code" />
          <p className="settings-hint">On that phone: WhatsApp → Settings → Linked Devices → Link a Device → scan this code.</p>
        </>
      )}
      {showsError && sidecar.last_error && <ErrorLine>{sidecar.last_error}</ErrorLine>}
      {state === 'stopped' && <p className="settings-note">Starts with the agent — it isn’t running right now.</p>}
      {error && <ErrorLine>{error}</ErrorLine>}
      {(open || showsError) && <Relink slug={slug} service={service} onAnswer={(next) => apply(++latest.current, next)} />}
    </div>
  );
}
