import { useCallback, useEffect, useId, useRef, useState } from 'react';
import { api } from '../../foundation/api';
import type { AuthModeAnswer, OpenRouterModel, OpenRouterRecord, ProviderReloadAnswer } from '../../foundation/api/types';
import { errorText } from '../../foundation/client/errors';
import { useDeploymentStore } from '../../foundation/frame/deploymentStore';
import { openExternalUrl as openDefault } from '../../foundation/frame/openExternalUrl';
import { keyProblem } from './apiKeyForm';
import { createRequestGate } from './accountRules';
import { KeyField } from './KeyField';
import { OpenRouterModelSelect } from './OpenRouterModelSelect';
import { failedAgentsText, useAgentNames } from './providerReload';
import './accounts.css';

export type OpenRouterService = Pick<
  typeof api,
  'getOpenRouter' | 'getOpenRouterModels' | 'saveOpenRouterKey' | 'deleteSecret' | 'selectOpenRouter' | 'restoreOpenRouter' | 'reloadOpenRouter'
>;

export const OPENROUTER_KEY = 'OPENROUTER_API_KEY';
export const OPENROUTER_ACTIVITY_URL = 'https://openrouter.ai/activity';
const LOAD_FAILED = 'Could not load OpenRouter.';
const ACTION_FAILED = 'OpenRouter could not complete this action.';

export interface OpenRouterAccountProps {
  /** The first-run form: open, with its own heading and no toggle. */
  setup?: boolean;
  /** Runs once OpenRouter is the selected provider with every agent updated. */
  onReady?: () => void;
  service?: OpenRouterService;
  openUrl?: (address: string) => Promise<boolean>;
}

interface Roles {
  model: string;
  summary_model: string;
  fast_model: string;
  subagent_model: string;
}

const NO_ROLES: Roles = { model: '', summary_model: '', fast_model: '', subagent_model: '' };

function rolesOf(account: OpenRouterRecord): Roles {
  return {
    model: account.model ?? '',
    summary_model: account.summary_model ?? '',
    fast_model: account.fast_model ?? '',
    subagent_model: account.subagent_model ?? '',
  };
}

/**
 * OpenRouter as the provider of every agent: the key, the account-wide models for four roles, and
 * the switch of all agents to OpenRouter or back to the provider they used before.
 */
export function OpenRouterAccount({ setup = false, onReady, service = api, openUrl = openDefault }: OpenRouterAccountProps) {
  const selected = useDeploymentStore((state) => state.authMode === 'openrouter');
  const [open, setOpen] = useState(() => setup || useDeploymentStore.getState().authMode === 'openrouter');
  const bodyId = useId();
  const headingId = useId();

  return (
    <section className={`account-panel openrouter-account${setup ? ' is-setup' : ''}`} aria-labelledby={headingId}>
      {setup ? (
        <h3 id={headingId} className="account-heading">
          Connect OpenRouter
        </h3>
      ) : (
        <h3 id={headingId} className="account-heading">
          <button type="button" className="account-toggle" aria-expanded={open} aria-controls={bodyId} onClick={() => setOpen(!open)}>
            <span>{selected ? 'OpenRouter · selected' : 'OpenRouter'}</span>
            <span aria-hidden="true">{open ? '−' : '+'}</span>
          </button>
        </h3>
      )}
      {open && (
        <div id={bodyId} className="account-body">
          <OpenRouterBody service={service} onReady={onReady} openUrl={openUrl} selected={selected} />
        </div>
      )}
    </section>
  );
}

interface BodyProps {
  service: OpenRouterService;
  onReady?: () => void;
  openUrl: (address: string) => Promise<boolean>;
  selected: boolean;
}

/** What the panel shows while open; mounted afresh each time it opens, so it loads afresh. */
function OpenRouterBody({ service, onReady, openUrl, selected }: BodyProps) {
  const [keySet, setKeySet] = useState(false);
  const [roles, setRoles] = useState<Roles>(NO_ROLES);
  const [catalogue, setCatalogue] = useState<OpenRouterModel[]>([]);
  const [stale, setStale] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [key, setKey] = useState('');
  const [keyNote, setKeyNote] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [failed, setFailed] = useState<string[]>([]);
  const names = useAgentNames();
  const gate = useRef(createRequestGate());
  const ready = useRef(onReady);
  ready.current = onReady;

  useEffect(() => {
    const requests = gate.current;
    const ticket = requests.next();
    void (async () => {
      try {
        const account = await service.getOpenRouter();
        if (!requests.isLatest(ticket)) return;
        setKeySet(account.key_set === true);
        setRoles(rolesOf(account));
        if (account.auth_error) setError(account.auth_error);
        const answer = await service.getOpenRouterModels(false);
        if (!requests.isLatest(ticket)) return;
        setCatalogue(Array.isArray(answer.models) ? answer.models : []);
        setStale(answer.stale === true);
        setLoaded(true);
      } catch (failure) {
        if (requests.isLatest(ticket)) setError(errorText(failure, LOAD_FAILED));
      }
    })();
    return () => requests.invalidate();
  }, [service]);

  /** Runs one action with the panel busy; its failure shows in the panel. */
  const act = useCallback(async <T,>(operation: () => Promise<T>): Promise<T | null> => {
    const ticket = gate.current.next();
    setBusy(true);
    setError('');
    setSuccess('');
    try {
      return await operation();
    } catch (failure) {
      if (gate.current.isLatest(ticket)) setError(errorText(failure, ACTION_FAILED));
      return null;
    } finally {
      if (gate.current.isLatest(ticket)) setBusy(false);
    }
  }, []);

  function updated(answer: ProviderReloadAnswer): string[] {
    const left = answer.reload?.failed ?? [];
    setFailed(left);
    return left;
  }

  async function saveKey() {
    const problem = keyProblem('openrouter', key);
    setKeyNote(problem);
    if (problem) return;
    const trimmed = key.trim();
    const answer = await act(() => service.saveOpenRouterKey(trimmed));
    if (!answer) return;
    setKey('');
    setKeySet(true);
    updated(answer);
    setSuccess('OpenRouter key is saved.');
  }

  async function removeKey() {
    const done = await act(async () => {
      await service.deleteSecret(OPENROUTER_KEY);
      return true;
    });
    if (!done) return;
    setKeySet(false);
    setSuccess('Key removed. OpenRouter calls require a new key.');
  }

  function switched(answer: AuthModeAnswer) {
    if (answer.auth_mode) useDeploymentStore.getState().update({ auth_mode: answer.auth_mode });
    if (updated(answer).length > 0) return;
    if (answer.auth_mode === 'openrouter') {
      setSuccess('OpenRouter is selected.');
      ready.current?.();
    } else {
      setSuccess('Previous provider restored.');
    }
  }

  async function useOpenRouter() {
    const answer = await act(() =>
      service.selectOpenRouter({
        model: roles.model,
        summary_model: roles.summary_model || null,
        fast_model: roles.fast_model || null,
        subagent_model: roles.subagent_model || null,
      }),
    );
    if (answer) switched(answer);
  }

  async function restore() {
    const answer = await act(() => service.restoreOpenRouter());
    if (answer) switched(answer);
  }

  async function retry() {
    const answer = await act(() => service.reloadOpenRouter());
    if (answer && updated(answer).length === 0 && useDeploymentStore.getState().authMode === 'openrouter') ready.current?.();
  }

  async function refresh() {
    const answer = await act(() => service.getOpenRouterModels(true));
    if (!answer) return;
    setCatalogue(Array.isArray(answer.models) ? answer.models : []);
    setStale(answer.stale === true);
  }

  const role = (name: keyof Roles) => (id: string) => setRoles((current) => ({ ...current, [name]: id }));

  return (
    <>
      <p className="account-text">
        Use your OpenRouter credits for conversations, memory summaries, and background work. Non-Claude models can vary in tool
        compatibility. Claude Code is still required to run tools.
      </p>
      {keySet && <p className="account-status">OpenRouter key: •••••••• (set)</p>}
      <form
        className="account-key-form"
        onSubmit={(event) => {
          event.preventDefault();
          void saveKey();
        }}
      >
        <KeyField
          label="OpenRouter API key"
          value={key}
          onChange={(value) => {
            setKey(value);
            setKeyNote(null);
          }}
          placeholder={keySet ? 'Paste a replacement key' : 'Paste your OpenRouter key'}
          problem={keyNote}
          disabled={busy}
        />
        <div className="account-actions">
          <button type="submit" className="button" disabled={busy || key.trim() === ''}>
            Verify and save key
          </button>
          {keySet && (
            <button type="button" className="button button--quiet" disabled={busy} onClick={() => void removeKey()}>
              Remove key
            </button>
          )}
        </div>
      </form>
      {!loaded && !error && <p className="account-status">Loading OpenRouter models…</p>}
      {loaded && (
        <div className="account-models">
          <OpenRouterModelSelect label="Conversation model" catalogue={catalogue} value={roles.model} onChange={role('model')} toolsOnly disabled={busy} />
          <OpenRouterModelSelect label="Summary model" catalogue={catalogue} value={roles.summary_model} onChange={role('summary_model')} inherit disabled={busy} />
          <OpenRouterModelSelect
            label="Background model"
            catalogue={catalogue}
            value={roles.fast_model}
            onChange={role('fast_model')}
            toolsOnly
            inherit
            disabled={busy}
          />
          <p className="account-detail-text">
            The background model runs heartbeat checks and Claude Code’s quick housekeeping calls. A cheaper model here can cut costs; replies and
            nightly reflection keep the conversation model.
          </p>
          <OpenRouterModelSelect
            label="Subagent model"
            catalogue={catalogue}
            value={roles.subagent_model}
            onChange={role('subagent_model')}
            toolsOnly
            inherit
            disabled={busy}
          />
          <p className="account-detail-text">
            The subagent model runs the work an agent hands to helpers such as the coder. It needs tools and a context window at least as large as the
            conversation model’s.
          </p>
          {stale && <p className="account-warning">Showing the last available model catalog.</p>}
          <div className="account-actions">
            <button type="button" className="button button--quiet" disabled={busy} onClick={() => void refresh()}>
              Refresh models
            </button>
          </div>
        </div>
      )}
      <p className="account-detail-text">
        Switching applies to all agents on their next turn. Existing calls finish with their original provider. Agent-specific OpenRouter models
        override these defaults.
      </p>
      <div className="account-actions">
        <button type="button" className="button" disabled={busy || !keySet || roles.model === ''} onClick={() => void useOpenRouter()}>
          Use OpenRouter for all agents
        </button>
        {selected && (
          <button type="button" className="button button--quiet" disabled={busy} onClick={() => void restore()}>
            Restore previous provider
          </button>
        )}
      </div>
      {failed.length > 0 && (
        <div className="account-alert" role="alert">
          <p>{failedAgentsText(failed, names, 'Retry before continuing.')}</p>
          <button type="button" className="button button--small" disabled={busy} onClick={() => void retry()}>
            Retry updating agents
          </button>
        </div>
      )}
      {error && (
        <p className="account-status is-error" role="alert">
          {error}
        </p>
      )}
      {success && (
        <p className="account-status is-success" role="status">
          {success}
        </p>
      )}
      <a
        className="account-link"
        href={OPENROUTER_ACTIVITY_URL}
        target="_blank"
        rel="noopener noreferrer"
        onClick={(event) => {
          event.preventDefault();
          void openUrl(OPENROUTER_ACTIVITY_URL);
        }}
      >
        OpenRouter activity and billed usage
      </a>
    </>
  );
}
