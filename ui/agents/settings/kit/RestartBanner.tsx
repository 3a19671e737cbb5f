import { useState } from 'react';
import { api } from '../../../foundation/api';
import { ApiError, errorText } from '../../../foundation/client/errors';
import { ErrorLine } from './ErrorLine';
import type { RestartOfferHandle } from './restartOffer';

export type RestartService = Pick<typeof api, 'stopAgent' | 'startAgent'>;

export interface RestartBannerProps {
  slug: string;
  reloadFailed: boolean;
  blockedBy?: readonly string[];
  disabled?: boolean;
  /** Told after a successful restart; the owner hides the banner. */
  onRestarted: () => void;
  /** Told when the banner starts and stops restarting. */
  onBusy?: (busy: boolean) => void;
  service?: RestartService;
}

/** The words of the banner before its closing line, by what the save reported. */
export function restartBannerText(reloadFailed: boolean, blockedBy: readonly string[] = []): string | null {
  if (!reloadFailed) return null;
  if (blockedBy.length === 0) return 'Couldn’t reach the running agent, so these changes aren’t live yet.';
  const one = blockedBy.length === 1;
  return (
    `These changes are saved but aren’t live: ${blockedBy.join(', ')} in this agent’s tolve.yaml ` +
    `${one ? 'has a value' : 'have values'} Quillmoor can’t use. Correct ${one ? 'it' : 'them'} before you restart: ` +
    'until then the agent won’t start.'
  );
}

/** Offers to restart the agent when saved changes are not live yet. */
export function RestartBanner({ slug, reloadFailed, blockedBy = [], disabled = false, onRestarted, onBusy, service = api }: RestartBannerProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const lead = restartBannerText(reloadFailed, blockedBy);

  async function restart() {
    setBusy(true);
    onBusy?.(true);
    setError('');
    try {
      try {
        await service.stopAgent(slug);
      } catch (failure) {
        setError(failure instanceof ApiError && failure.status === 504 ? 'The agent didn’t stop in time. Try again, or restart Quillmoor.' : errorText(failure));
        return;
      }
      try {
        await service.startAgent(slug);
        onRestarted();
      } catch (failure) {
        setError(errorText(failure));
      }
    } finally {
      setBusy(false);
      onBusy?.(false);
    }
  }

  return (
    <div className="restart-banner" role="status">
      {lead && <p>{lead}</p>}
      <p>Restart applies these changes and ends the current conversation.</p>
      <div className="restart-banner-actions">
        <button type="button" className="button button--small" disabled={disabled || busy} onClick={() => void restart()}>
          {busy ? 'Restarting…' : 'Restart'}
        </button>
      </div>
      {error && <ErrorLine>{error}</ErrorLine>}
    </div>
  );
}

export interface RestartOfferProps {
  offer: RestartOfferHandle;
  slug: string;
  disabled?: boolean;
  /** Told after the agent restarted, once the banner is gone. */
  onRestarted?: () => void;
}

/** A section's restart banner while its offer stands; a fresh banner for each save that needs one. */
export function RestartOffer({ offer, slug, disabled = false, onRestarted }: RestartOfferProps) {
  if (!offer.marks.shown) return null;
  return (
    <RestartBanner
      key={offer.marks.serial}
      slug={slug}
      reloadFailed={offer.marks.reloadFailed}
      blockedBy={offer.marks.blockedBy}
      disabled={disabled}
      onBusy={offer.setRestarting}
      onRestarted={() => {
        offer.settled();
        onRestarted?.();
      }}
    />
  );
}
