import { useId } from 'react';
import { api } from '../../../../foundation/api';
import type { UpdateStatus } from '../../../../foundation/api/types';
import { openExternalUrl } from '../../../../foundation/frame/openExternalUrl';
import {
  downloadProgress,
  fallbackLine,
  isReadyToInstall,
  lastCheckedText,
  outcomeNotice,
  retryOffered,
  statusLine,
  usableNotesUrl,
  type UpdateFlowHandle,
} from '../../../../foundation/update';
import type { UpdateFlow } from '../../../../foundation/update/flow';
import { ProgressBar } from '../../../update/ProgressBar';
import { RestartToUpdateButton } from '../../../update/RestartToUpdateButton';
import { UpdateConfirmDialog } from '../../../update/UpdateConfirmDialog';
import { useAppUpdateFlow } from '../../../update/useAppUpdateFlow';
import { ErrorLine, SwitchRow } from '../../kit';
import { useUpdateStatus, type UpdatePanelService } from './useUpdateStatus';

const formatCheckTime = (date: Date) => date.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });

function WhatsNew({ address }: { address: string }) {
  return (
    <a
      className="update-link"
      href={address}
      target="_blank"
      rel="noopener noreferrer"
      onClick={(event) => {
        event.preventDefault();
        void openExternalUrl(address);
      }}
    >
      What’s new
    </a>
  );
}

/** "Restart to update" for a downloaded release, with what the flow is doing beside it. */
function RestartToUpdate({ version, flow }: { version: string; flow: UpdateFlowHandle }) {
  return (
    <div className="update-action">
      <RestartToUpdateButton version={version} flow={flow} />
      <div className="update-action-state" aria-live="polite">
        {flow.label && <span className="update-line">{flow.label}</span>}
        {flow.phase === 'backing_up' && flow.progress !== null && <ProgressBar value={flow.progress} label="Backing up your agents" />}
      </div>
      {flow.failure && <ErrorLine>{flow.failure}</ErrorLine>}
    </div>
  );
}

/** Why there is no restart to offer (still downloading, installed elsewhere, …), and how far a download is. */
function NotReady({ status }: { status: UpdateStatus }) {
  const line = fallbackLine(status);
  const progress = downloadProgress(status);
  if (!line) return null;
  return (
    <div className="update-action-state">
      <p className="update-line">{line}</p>
      {progress !== null && <ProgressBar value={progress} label="Downloading the update" />}
    </div>
  );
}

export interface AppUpdatePanelProps {
  service?: UpdatePanelService;
  flow?: UpdateFlow;
}

/** Quillmoor's own updates: check, what's new, restart to update, the last outcome and automatic checks. */
export function AppUpdatePanel({ service = api, flow: flowStore }: AppUpdatePanelProps) {
  const panel = useUpdateStatus(service);
  const flow = useAppUpdateFlow(flowStore);
  const headingId = useId();
  const { status, loading } = panel;
  const line = statusLine(status);
  const notes = usableNotesUrl(status?.notes_url);
  const ready = isReadyToInstall(status);
  const outcome = outcomeNotice(status);
  return (
    <section className="update-panel" aria-labelledby={headingId}>
      <div className="update-panel-head">
        <h4 id={headingId} className="update-panel-title">
          Quillmoor
        </h4>
        <div aria-live="polite">
          {loading ? (
            <span className="update-line">Checking…</span>
          ) : (
            <span className={line.highlight ? 'update-badge' : 'update-line'}>{line.text}</span>
          )}
        </div>
        <button type="button" className="button button--small button--quiet update-check" disabled={loading || panel.checking} onClick={() => void panel.check()}>
          {panel.checking ? 'Checking…' : 'Check for updates'}
        </button>
      </div>
      {!loading && notes && <WhatsNew address={notes} />}
      {!loading && status && (ready && status.latest ? <RestartToUpdate version={status.latest} flow={flow} /> : <NotReady status={status} />)}
      {outcome && <p className="update-line">{outcome.text}</p>}
      {retryOffered(status) && status?.latest && (
        <div className="update-action">
          <button type="button" className="button button--small" disabled={panel.retrying} onClick={() => void panel.retry(status.latest as string)}>
            Try again
          </button>
          {panel.retryError && <ErrorLine>{panel.retryError}</ErrorLine>}
        </div>
      )}
      {status && (
        <>
          <p className="update-line is-muted">{lastCheckedText(status.checked_at, formatCheckTime)}</p>
          <SwitchRow label="Check for updates automatically" checked={status.check === true} disabled={panel.savingCheck} onChange={(on) => void panel.setAutomatic(on)} />
          {panel.checkSettingError && <ErrorLine>{panel.checkSettingError}</ErrorLine>}
        </>
      )}
      <UpdateConfirmDialog flow={flow} />
    </section>
  );
}

