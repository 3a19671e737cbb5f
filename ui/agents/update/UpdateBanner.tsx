import { useCallback, useEffect, useState } from 'react';
import { api } from '../../foundation/api';
import type { UpdateStatus } from '../../foundation/api/types';
import { useIsHosted } from '../../foundation/frame/deploymentStore';
import {
  bannerView,
  DISMISSED_KEY,
  OUTCOME_SEEN_KEY,
  pageStorage,
  readBannerKey,
  writeBannerKey,
  type StorageSource,
  type UpdateFlowHandle,
} from '../../foundation/update';
import type { UpdateFlow } from '../../foundation/update/flow';
import { openSystemSettings } from './openSystemSettings';
import { ProgressBar } from './ProgressBar';
import { RestartToUpdateButton } from './RestartToUpdateButton';
import { UpdateConfirmDialog } from './UpdateConfirmDialog';
import { useAppUpdateFlow } from './useAppUpdateFlow';
import './update.css';

/** How often the banner looks at the update status again. */
export const BANNER_REFRESH_MS = 60_000;

interface Seen {
  status: UpdateStatus | null;
  dismissed: string | null;
  outcomeSeen: string | null;
}

/** The status and the two remembered choices, read on mount and every minute. */
function useBannerRecord(service: Pick<typeof api, 'getQuillmoorUpdate'>, storage: StorageSource) {
  const [seen, setSeen] = useState<Seen>({ status: null, dismissed: null, outcomeSeen: null });
  useEffect(() => {
    let live = true;
    const read = async () => {
      const status = await service.getQuillmoorUpdate().catch(() => null);
      if (!live) return;
      setSeen({ status, dismissed: readBannerKey(storage, DISMISSED_KEY), outcomeSeen: readBannerKey(storage, OUTCOME_SEEN_KEY) });
    };
    void read();
    const timer = window.setInterval(() => void read(), BANNER_REFRESH_MS);
    return () => {
      live = false;
      window.clearInterval(timer);
    };
  }, [service, storage]);

  const dismiss = useCallback(
    (version: string) => {
      writeBannerKey(storage, DISMISSED_KEY, version);
      setSeen((s) => ({ ...s, dismissed: version }));
    },
    [storage],
  );
  const dismissOutcome = useCallback(
    (key: string) => {
      writeBannerKey(storage, OUTCOME_SEEN_KEY, key);
      setSeen((s) => ({ ...s, outcomeSeen: key }));
    },
    [storage],
  );
  return { seen, dismiss, dismissOutcome };
}

function DismissButton({ onClick }: { onClick: () => void }) {
  return (
    <button type="button" className="update-banner-dismiss" aria-label="Dismiss" onClick={onClick}>
      ×
    </button>
  );
}

function DetailsButton() {
  return (
    <button type="button" className="button button--small button--quiet" onClick={openSystemSettings}>
      Details
    </button>
  );
}

/** The banner for an update that is downloaded and can be installed with a restart here. */
function ReadyBanner({ version, flow }: { version: string; flow: UpdateFlowHandle }) {
  const text = flow.label ?? `Quillmoor ${version} is ready.`;
  return (
    <div className="chat-banner update-banner">
      <span role={flow.label ? 'status' : undefined}>{text}</span>
      {flow.phase === 'backing_up' && flow.progress !== null && <ProgressBar value={flow.progress} label="Backing up your agents" />}
      {flow.failure && (
        <span className="update-banner-failure" role="alert">
          {flow.failure}
        </span>
      )}
      <RestartToUpdateButton version={version} flow={flow} small />
      {!flow.running && (
        <button type="button" className="button button--small button--quiet" onClick={() => flow.postpone(version)}>
          Later
        </button>
      )}
    </div>
  );
}

export interface UpdateBannerProps {
  service?: Pick<typeof api, 'getQuillmoorUpdate'>;
  storage?: StorageSource;
  flow?: UpdateFlow;
}

/**
 * The chat's update banner: an outcome to read, an update to install, or a newer release to know
 * of. A hosted workspace is updated for the user and shows none.
 */
export function UpdateBanner(props: UpdateBannerProps) {
  return useIsHosted() ? null : <DesktopUpdateBanner {...props} />;
}

function DesktopUpdateBanner({ service = api, storage = pageStorage, flow: flowStore }: UpdateBannerProps) {
  const flow = useAppUpdateFlow(flowStore);
  const { seen, dismiss, dismissOutcome } = useBannerRecord(service, storage);
  const view = bannerView({ ...seen, later: flow.later });
  let banner = null;
  if (view.kind === 'outcome') {
    banner = (
      <div className="chat-banner update-banner" role="status">
        <span>{view.text}</span>
        <DetailsButton />
        <DismissButton onClick={() => dismissOutcome(view.key)} />
      </div>
    );
  } else if (view.kind === 'ready') {
    banner = <ReadyBanner version={view.version} flow={flow} />;
  } else if (view.kind === 'offer') {
    banner = (
      <div className="chat-banner update-banner">
        <span>Quillmoor {view.version} is ready.</span>
        <DetailsButton />
        <DismissButton onClick={() => dismiss(view.version)} />
      </div>
    );
  }
  return (
    <>
      {banner}
      <UpdateConfirmDialog flow={flow} />
    </>
  );
}
