import { useCallback, useState } from 'react';
import { useIsHosted } from '../../foundation/frame/deploymentStore';
import { Chevron, HeaderPopover } from '../runtime/header/HeaderPopover';
import { PostureMark } from './PostureMark';
import { activePostureMode, isFullMode, POSTURES, postureShortLabel, type Posture } from './postures';
import { usePermissionMode, type PermissionService } from './usePermissionMode';
import './permissions.css';

export interface HeaderPostureControlProps {
  slug: string;
  name: string;
  service?: PermissionService;
}

/** The chat header's permission posture: what the agent may do without asking, changed in place. */
export function HeaderPostureControl({ slug, name, service }: HeaderPostureControlProps) {
  const hosted = useIsHosted();
  const permission = usePermissionMode(slug, { service });
  const [open, setOpen] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const who = name || slug;

  const onOpenChange = useCallback(
    (next: boolean) => {
      setOpen(next);
      setConfirming(false);
      if (!next) permission.clearSaveError();
    },
    [permission.clearSaveError],
  );

  const mode = permission.mode;
  if (!slug || mode === undefined) return null;
  const label = postureShortLabel(mode);
  if (hosted) {
    return (
      <span className="header-pill posture-pill" title={`Permission mode: ${label}`}>
        {label}
      </span>
    );
  }
  const active = activePostureMode(mode);

  async function choose(posture: Posture) {
    if (permission.saving) return;
    if (posture.mode === active) {
      onOpenChange(false);
      return;
    }
    if (posture.tone === 'dangerous' && !confirming) {
      setConfirming(true);
      return;
    }
    const answer = await permission.save(posture.mode);
    if (answer) onOpenChange(false);
  }

  const dangerous = POSTURES[3];
  return (
    <HeaderPopover
      open={open}
      onOpenChange={onOpenChange}
      kind={confirming ? 'dialog' : 'menu'}
      label={`Permission mode: ${permission.saving ? 'saving…' : label}`}
      panelLabel={confirming ? `Give ${who} full permissions?` : `What ${who} may do without asking`}
      title={`Permission mode: ${label}. Click to change what ${who} may do without asking.`}
      className={['header-posture', isFullMode(mode) ? 'is-full' : ''].filter(Boolean).join(' ')}
      error={permission.saveError ? `Couldn’t save: ${permission.saveError}` : undefined}
      button={
        <>
          <PostureMark mode={mode} />
          <span>{permission.saving ? 'saving…' : label}</span>
          <Chevron />
        </>
      }
    >
      {confirming ? (
        <div className="posture-confirm">
          <p className="posture-confirm-title">Give {who} full permissions?</p>
          <p>
            {who} will run every tool, including editing files, running commands and sending messages, with no approval prompts. It won’t pause to ask
            you first, even during scheduled background tasks running while you’re away.
          </p>
          <p className="posture-confirm-warning">Only do this if you trust this agent and its environment.</p>
          <div className="settings-inline">
            <button type="button" className="button button--danger" disabled={permission.saving} onClick={() => void choose(dangerous)}>
              {permission.saving ? 'Saving…' : 'Give full permissions'}
            </button>
            <button type="button" className="button button--quiet" disabled={permission.saving} onClick={() => setConfirming(false)}>
              Cancel
            </button>
          </div>
        </div>
      ) : (
        POSTURES.map((posture) => (
          <button
            key={posture.mode}
            type="button"
            role="menuitemradio"
            aria-checked={posture.mode === active}
            className={['posture-item', posture.tone === 'dangerous' ? 'is-dangerous' : ''].filter(Boolean).join(' ')}
            tabIndex={-1}
            disabled={permission.saving}
            onClick={() => void choose(posture)}
          >
            <PostureMark mode={posture.mode} />
            <span className="posture-item-text">
              <span className="posture-item-label">
                {posture.label}
                {posture.subLabel && <span className="posture-item-sub"> {posture.subLabel}</span>}
              </span>
              <span className="posture-item-description">{posture.description}</span>
            </span>
            <span className="header-menu-check" aria-hidden="true">
              {posture.mode === active ? '✓' : ''}
            </span>
          </button>
        ))
      )}
    </HeaderPopover>
  );
}
