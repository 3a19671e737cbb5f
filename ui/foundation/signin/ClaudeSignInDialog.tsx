import { useId, useRef, useState, type FormEvent } from 'react';
import { ModalShell } from '../../agents/dialogs/Modal';
import { openExternalUrl as openDefault } from '../frame/openExternalUrl';
import { LOGIN_TEXTS } from './desktopClaudeLogin';
import { dismissClaudeLogin, useDesktopClaudeLogin } from './loginStore';
import { safeClaudeLoginUrl } from './safeClaudeLoginUrl';
import './signin.css';

export interface ClaudeSignInDialogProps {
  openUrl?: (address: string) => Promise<boolean>;
  copyText?: (text: string) => Promise<void>;
}

const copyToClipboard = (text: string) => navigator.clipboard.writeText(text);

/**
 * The Claude sign-in dialog: what the browser should show, the link again in case it did not
 * open, and a field for the one-time code Anthropic may show. It follows the page's sign-in store.
 * Its content is built afresh when a sign-in starts or ends; the dialog itself stays, so the focus
 * goes back where it was when it finally closes.
 */
export default function ClaudeSignInDialog(props: ClaudeSignInDialogProps) {
  const active = useDesktopClaudeLogin((state) => state.active);
  const cancel = useDesktopClaudeLogin((state) => state.cancel);
  const titleId = useId();
  const title = useRef<HTMLHeadingElement>(null);
  const finish = active ? () => cancel?.() : dismissClaudeLogin;
  return (
    <ModalShell labelledBy={titleId} onDismiss={finish} className="signin-dialog" initialFocus={title} dismissOnBackdrop={false}>
      <h2 id={titleId} ref={title} tabIndex={-1} className="modal-title signin-title">
        Sign in to Claude
      </h2>
      <SignInContent key={active ? 'signing-in' : 'ended'} {...props} finish={finish} />
    </ModalShell>
  );
}

function SignInContent({ openUrl = openDefault, copyText = copyToClipboard, finish }: ClaudeSignInDialogProps & { finish: () => void }) {
  const { active, url, error, progress, submitCode } = useDesktopClaudeLogin();
  const [note, setNote] = useState('');
  const [code, setCode] = useState('');
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const codeId = useId();
  const hintId = useId();
  const address = safeClaudeLoginUrl(url);

  async function openBrowser() {
    if (address && !(await openUrl(address))) setNote('Could not open your browser. Copy the link below and open it yourself.');
  }

  async function copyLink() {
    if (!address) return;
    try {
      await copyText(address);
      setNote('Link copied.');
    } catch {
      setNote('Select and copy the link below.');
    }
  }

  async function sendCode(event: FormEvent) {
    event.preventDefault();
    const trimmed = code.trim();
    if (!trimmed || sending || !submitCode) return;
    setCode('');
    setNote('');
    setSending(true);
    try {
      await submitCode(trimmed);
      setSent(true);
    } catch {
      setNote(LOGIN_TEXTS.codeFailed);
    } finally {
      setSending(false);
    }
  }

  return (
    <>
      {error && (
        <p className="error-box" role="alert">
          {error}
        </p>
      )}
      {active && (
        <div className="signin-body">
          <p>Finish signing in through your browser. This attempt expires after two minutes.</p>
          {!url && (
            <p className="signin-status" role="status">
              <span className="spinner" aria-hidden="true" /> Waiting for Claude to prepare sign-in…
            </p>
          )}
          {progress && url && <p className="signin-progress">{progress}</p>}
          {address && (
            <>
              <p>If your browser did not open, open this link or copy it into your browser.</p>
              <div className="signin-actions">
                <button type="button" className="button" onClick={() => void openBrowser()}>
                  Open browser
                </button>
                <button type="button" className="button button--quiet" onClick={() => void copyLink()}>
                  Copy link
                </button>
              </div>
              <label className="field-label" htmlFor={`${codeId}-link`}>
                Claude sign-in link
              </label>
              <textarea
                id={`${codeId}-link`}
                className="field-input signin-link"
                readOnly
                rows={3}
                value={address}
                onFocus={(event) => event.currentTarget.select()}
              />
              {sent ? (
                <p className="signin-status" role="status">
                  <span className="spinner" aria-hidden="true" /> Verifying Claude sign-in…
                </p>
              ) : (
                <form className="signin-code" onSubmit={(event) => void sendCode(event)}>
                  <label className="field-label" htmlFor={codeId}>
                    One-time code
                  </label>
                  <p id={hintId} className="field-note">
                    If Anthropic shows a code, paste it here to finish.
                  </p>
                  <div className="signin-code-row">
                    <input
                      id={codeId}
                      className="field-input"
                      type="password"
                      autoComplete="off"
                      spellCheck={false}
                      maxLength={8192}
                      aria-describedby={hintId}
                      value={code}
                      onChange={(event) => setCode(event.target.value)}
                    />
                    <button type="submit" className="button" disabled={sending || code.trim() === ''}>
                      {sending ? 'Submitting…' : 'Submit code'}
                    </button>
                  </div>
                </form>
              )}
            </>
          )}
        </div>
      )}
      {note && (
        <p className="signin-note" role="status">
          {note}
        </p>
      )}
      <footer className="modal-actions">
        <button type="button" className="button button--quiet" onClick={finish}>
          {active ? 'Cancel sign-in' : 'Close'}
        </button>
      </footer>
    </>
  );
}
