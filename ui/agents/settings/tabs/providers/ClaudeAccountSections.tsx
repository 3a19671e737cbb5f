import { useState } from 'react';
import { api } from '../../../../foundation/api';
import { ConfirmDialog } from '../../../dialogs/ConfirmDialog';
import { ErrorLine, SettingsSection } from '../../kit';

export type ClaudeSignOut = Pick<typeof api, 'claudeLogout'>;

export interface ClaudeAccountSectionProps {
  signedOut: boolean;
  signingIn: boolean;
  onClaudeLogin: () => Promise<boolean>;
  service?: ClaudeSignOut;
  /** Back to the start-up gate, which shows the sign-in again. */
  reloadPage?: () => void;
}

/** The Claude account this computer's agents run on: sign in, or sign out to switch accounts. */
export function ClaudeAccountSection({
  signedOut,
  signingIn,
  onClaudeLogin,
  service = api,
  reloadPage = () => window.location.reload(),
}: ClaudeAccountSectionProps) {
  const [asking, setAsking] = useState(false);
  const [signingOut, setSigningOut] = useState(false);
  const [error, setError] = useState('');

  async function signOut() {
    setAsking(false);
    setSigningOut(true);
    setError('');
    try {
      const answer = await service.claudeLogout();
      if (answer.ok) {
        reloadPage();
        return;
      }
      setError(answer.error || 'Couldn’t sign out. Please try again.');
    } catch {
      setError('Couldn’t sign out. Please try again.');
    }
    setSigningOut(false);
  }

  return (
    <SettingsSection
      heading="Claude account"
      description="Your Claude agents run on the Claude account you’re signed in to. Sign out to switch accounts or sign in again."
    >
      {error && <ErrorLine>{error}</ErrorLine>}
      {signingIn && <p className="settings-note">Waiting for you to sign in through your browser. This can take up to 2 minutes.</p>}
      <div className="account-actions">
        {signedOut ? (
          <button type="button" className="button" disabled={signingIn} onClick={() => void onClaudeLogin()}>
            {signingIn ? 'Signing in…' : 'Sign in to Claude'}
          </button>
        ) : (
          <button type="button" className="button button--quiet" disabled={signingOut} onClick={() => setAsking(true)}>
            {signingOut ? 'Signing out…' : 'Sign out of Claude'}
          </button>
        )}
      </div>
      {asking && (
        <ConfirmDialog
          title="Sign out of Claude?"
          body="Sign out of Claude? Your Claude agents cannot run until you sign back in. You’ll go back to the sign-in screen."
          confirmLabel="Sign out"
          danger
          onCancel={() => setAsking(false)}
          onConfirm={() => void signOut()}
        />
      )}
    </SettingsSection>
  );
}

export type ClaudeSignIn = Pick<typeof api, 'claudeLogin'>;

/** With OpenRouter selected: the Claude account kept for going back, reconnected here when it expired. */
export function PreviousClaudeAccount({ service = api }: { service?: ClaudeSignIn }) {
  const [running, setRunning] = useState(false);
  const [outcome, setOutcome] = useState<{ ok: boolean; text: string } | null>(null);

  async function reconnect() {
    setRunning(true);
    setOutcome(null);
    try {
      const result = await service.claudeLogin();
      setOutcome(
        result.ok
          ? { ok: true, text: 'Claude sign-in finished. Use Restore previous provider above when ready.' }
          : { ok: false, text: result.error || 'Could not sign in to Claude. Try again.' },
      );
    } catch {
      setOutcome({ ok: false, text: 'Could not sign in to Claude. Try again.' });
    } finally {
      setRunning(false);
    }
  }

  return (
    <SettingsSection
      heading="Previous Claude account"
      description="Reconnect here if your previous Claude sign-in expired, then restore your previous provider above."
    >
      <div className="account-actions">
        <button type="button" className="button button--quiet" disabled={running} onClick={() => void reconnect()}>
          {running ? 'Waiting for browser sign-in…' : 'Reconnect Claude account'}
        </button>
      </div>
      {outcome &&
        (outcome.ok ? (
          <p className="settings-note" role="status">
            {outcome.text}
          </p>
        ) : (
          <ErrorLine>{outcome.text}</ErrorLine>
        ))}
    </SettingsSection>
  );
}
