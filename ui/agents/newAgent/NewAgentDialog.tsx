import { useEffect, useId, useRef, useState } from 'react';
import { ForgeAnimation } from '../../beings/ForgeAnimation';
import { primeForgeSound as primeDefault } from '../../beings/forgeSound';
import { createFailureMessage, GEMINI_DEFAULT_CONTEXT_WINDOW, nameToSlug, type CreateAgentInput, type CreateAgentResult } from '../creation';
import { Modal } from '../dialogs/Modal';
import { IdentityEditor, type IdentityValues } from '../identity/IdentityEditor';
import { ChatGptAccountPanel, GeminiSubscriptionPanel, type CodexService, type GeminiService } from '../runtime/AccountPanels';
import { parseContextLimit } from '../runtime/contextLimit';
import { RuntimeSelect, type RuntimeId } from '../runtime/RuntimeSelect';
import '../identity/identity.css';
import './newAgent.css';

export const NOT_STARTED_WARNING = 'Agent created but couldn’t start — use Start in the sidebar to retry.';
export const INVALID_CONTEXT_LIMIT = 'Enter a valid Gemini context limit.';


export interface NewAgentDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onCreate: (input: CreateAgentInput) => Promise<CreateAgentResult>;
  /** Unlocks audio from the click; the page's forge sound unless a test hands in its own. */
  primeForgeSound?: () => void;
  /** The account operations of the ChatGPT and Gemini panels; the service's unless a test hands in its own. */
  accounts?: { codex?: CodexService; gemini?: GeminiService };
}

const INITIAL: IdentityValues = { name: '', emoji: '🤖', identity: '' };

/** Names a new agent, picks its runtime and look, then forges it while the service creates it. */
export function NewAgentDialog({ isOpen, onClose, onCreate, primeForgeSound = primeDefault, accounts }: NewAgentDialogProps) {
  if (!isOpen) return null;
  return <NewAgentDialogBody onClose={onClose} onCreate={onCreate} primeForgeSound={primeForgeSound} accounts={accounts} />;
}

function NewAgentDialogBody({ onClose, onCreate, primeForgeSound, accounts }: Omit<NewAgentDialogProps, 'isOpen'> & { primeForgeSound: () => void }) {
  const [values, setValues] = useState<IdentityValues>(INITIAL);
  const [runtime, setRuntime] = useState<RuntimeId>('claude');
  const [contextLimit, setContextLimit] = useState(String(GEMINI_DEFAULT_CONTEXT_WINDOW));
  const [error, setError] = useState('');
  const [warning, setWarning] = useState('');
  const [work, setWork] = useState<Promise<CreateAgentResult> | null>(null);
  const [revealed, setRevealed] = useState(false);
  const contextId = useId();
  const forgeSlug = useRef('');

  const slug = nameToSlug(values.name);
  const busy = work !== null && !revealed;

  // Keeps an unhandled rejection out of the console; the forge reports the failure itself.
  useEffect(() => {
    work?.catch(() => {});
  }, [work]);

  function create() {
    if (!slug || busy || warning) return;
    primeForgeSound();
    setError('');
    let gemini: CreateAgentInput['gemini'];
    if (runtime === 'gemini') {
      const limit = parseContextLimit(contextLimit);
      if (limit === null) {
        setError(INVALID_CONTEXT_LIMIT);
        return;
      }
      gemini = { context_window: limit };
    }
    const input: CreateAgentInput = { name: values.name, emoji: values.emoji, identity: values.identity };
    if (values.personaAxes) input.personaAxes = values.personaAxes;
    if (runtime !== 'claude') input.engine = runtime;
    if (gemini) input.gemini = gemini;
    forgeSlug.current = slug;
    setWork(Promise.resolve().then(() => onCreate(input)));
  }

  const dismiss = busy ? undefined : onClose;

  return (
    <Modal title="New agent" onDismiss={dismiss} closeButton className="new-agent-dialog">
      {work ? (
        <div className="new-agent-forge">
          <ForgeAnimation<CreateAgentResult>
            emoji={values.emoji}
            slug={forgeSlug.current}
            work={work}
            onRevealed={(result) => {
              setRevealed(true);
              if (!result.started) setWarning(NOT_STARTED_WARNING);
            }}
            onCooled={(failure) => {
              setWork(null);
              setError(createFailureMessage(failure, forgeSlug.current));
            }}
          />
          {revealed && (
            <>
              {warning && (
                <div className="warning-box" role="status">
                  {warning}
                </div>
              )}
              <footer className="modal-actions">
                <button type="button" className="button" onClick={onClose} autoFocus>
                  Done
                </button>
              </footer>
            </>
          )}
        </div>
      ) : (
        <form
          className="new-agent-form"
          onSubmit={(event) => {
            event.preventDefault();
            create();
          }}
        >
          <RuntimeSelect value={runtime} onChange={setRuntime} />
          {runtime === 'codex' && <ChatGptAccountPanel service={accounts?.codex} />}
          {runtime === 'gemini' && <GeminiSubscriptionPanel service={accounts?.gemini} />}
          {runtime === 'gemini' && (
            <div className="field">
              <label htmlFor={contextId} className="field-label">
                Gemini context limit (tokens)
              </label>
              <input
                id={contextId}
                className="field-input"
                inputMode="numeric"
                value={contextLimit}
                onChange={(event) => setContextLimit(event.target.value)}
              />
              <p className="field-note">1,048,576 was verified for Gemini 3.8 Flash. Check this limit for another model.</p>
            </div>
          )}
          <IdentityEditor
            values={values}
            onChange={(change) => setValues((current) => ({ ...current, ...change }))}
            slug={slug}
            autoFocusName
            onSubmitName={create}
          />
          {error && (
            <div className="error-box" role="alert">
              {error}
            </div>
          )}
          <footer className="modal-actions">
            <button type="button" className="button button--quiet" onClick={onClose}>
              Cancel
            </button>
            <button type="submit" className="button" disabled={!slug}>
              Create Agent
            </button>
          </footer>
        </form>
      )}
    </Modal>
  );
}
