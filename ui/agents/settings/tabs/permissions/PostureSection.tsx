import { useState } from 'react';
import type { PermissionMode } from '../../../../foundation/api/types';
import { useIsHosted } from '../../../../foundation/frame/deploymentStore';
import { PostureMark } from '../../../permissions/PostureMark';
import { activePostureMode, ASK_FIRST, isFullMode, POSTURES, type Posture } from '../../../permissions/postures';
import type { PermissionModeHandle } from '../../../permissions/usePermissionMode';
import { ErrorLine, SettingsSection } from '../../kit';

function PostureBadge({ posture, text }: { posture: Posture; text?: string }) {
  const words = text ?? posture.subLabel;
  if (!words) return null;
  return <span className={['posture-badge', posture.tone ? `is-${posture.tone}` : ''].filter(Boolean).join(' ')}>{words}</span>;
}

/** "Permission mode": one card per posture, Full Permissions behind a confirmation inside its card. */
export function PostureSection({ slug, permission }: { slug: string; permission: PermissionModeHandle }) {
  const hosted = useIsHosted();
  const [confirming, setConfirming] = useState(false);
  const [saved, setSaved] = useState('');
  const mode = permission.mode ?? 'default';
  const active = activePostureMode(mode);

  async function choose(posture: Posture, confirmed = false) {
    if (posture.mode === active || permission.saving) return;
    if (posture.tone === 'dangerous' && !confirmed) {
      setConfirming(true);
      return;
    }
    setConfirming(false);
    setSaved('');
    const answer = await permission.save(posture.mode as PermissionMode);
    if (answer) setSaved(answer.reloaded ? 'Saved — running agent reloaded.' : 'Saved.');
  }

  return (
    <SettingsSection heading="Permission mode">
      {!hosted && isFullMode(mode) && (
        <div className="settings-notice is-warning" role="status">
          <p className="settings-notice-title">Full Permissions is on</p>
          <p>
            {slug} runs every tool with no approval prompts. Keep this on only for an agent you trust in a safe environment. Chats with people outside you
            and your team are walled off from other conversations only when approvals are on for every tool. Auto-edit and Full Permissions open gaps.
          </p>
        </div>
      )}
      {hosted ? (
        <div className="posture-card is-active">
          <PostureMark mode="default" />
          <span className="posture-card-head">
            {ASK_FIRST.label} <PostureBadge posture={ASK_FIRST} text="In force" />
          </span>
          <p className="posture-card-description">{ASK_FIRST.description}</p>
          <p className="posture-card-description">On Quillmoor Cloud every agent asks first.</p>
        </div>
      ) : (
        <div className="posture-cards" role="radiogroup" aria-label="Permission mode">
          {POSTURES.map((posture) => {
            const isActive = posture.mode === active;
            const dangerous = posture.tone === 'dangerous';
            return (
              <div key={posture.mode} className={['posture-card', isActive ? 'is-active' : '', dangerous ? 'is-dangerous' : ''].filter(Boolean).join(' ')}>
                <input
                  type="radio"
                  name={`posture-${slug}`}
                  id={`posture-${slug}-${posture.mode}`}
                  checked={isActive}
                  disabled={permission.saving}
                  onChange={() => void choose(posture)}
                  aria-describedby={`posture-${slug}-${posture.mode}-text`}
                />
                <label className="posture-card-head" htmlFor={`posture-${slug}-${posture.mode}`}>
                  {posture.label} <PostureBadge posture={posture} />
                  {isActive && permission.saving && <span className="settings-note">saving…</span>}
                </label>
                <p id={`posture-${slug}-${posture.mode}-text`} className="posture-card-description">
                  {posture.description}
                </p>
                {dangerous && confirming && (
                  <div className="posture-confirm" role="group" aria-label={`Give ${slug} full permissions?`}>
                    <p className="posture-confirm-title">Give {slug} full permissions?</p>
                    <p>
                      {slug} will run every tool — including editing files, running commands, and sending messages — with no approval prompts. It won’t
                      pause to ask you first, even during scheduled background tasks running while you’re away.
                    </p>
                    <p className="posture-confirm-warning">Only do this if you trust this agent and its environment.</p>
                    <div className="settings-inline">
                      <button type="button" className="button button--danger" disabled={permission.saving} onClick={() => void choose(posture, true)}>
                        Enable Full Permissions
                      </button>
                      <button type="button" className="button button--quiet" onClick={() => setConfirming(false)}>
                        Cancel
                      </button>
                    </div>
                  </div>
                )}
              </div>
            );
          })}
        </div>
      )}
      <div className="save-status-line" aria-live="polite">
        {permission.saveError ? <ErrorLine>{permission.saveError}</ErrorLine> : saved && <p className="save-status is-saved">{saved}</p>}
      </div>
    </SettingsSection>
  );
}
