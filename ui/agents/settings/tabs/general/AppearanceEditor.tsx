import { useEffect, useRef, useState } from 'react';
import Avatar from '../../../../beings/Avatar';
import { ForgeAnimation } from '../../../../beings/ForgeAnimation';
import { primeForgeSound as primeDefault } from '../../../../beings/forgeSound';
import type { AgentRecord } from '../../../../conversations/store/agentRecord';
import { useChatStore } from '../../../../conversations/store/useChatStore';
import { api } from '../../../../foundation/api';
import { errorText } from '../../../../foundation/client/errors';
import { IdentityEditor } from '../../../identity/IdentityEditor';
import { appearanceSave, lookChanged, startingLook, type AppearanceSave, type Look } from './appearanceRules';

export type AppearanceService = Pick<typeof api, 'updateAgentConfig'>;

export interface AppearanceEditorProps {
  agentId: string;
  /** The agent as displayed: the roster's record with the local override applied. */
  displayed: AgentRecord;
  onBack?: () => void;
  service?: AppearanceService;
  primeForgeSound?: () => void;
}

const SAVED = 'Saved to agent.';

/** The agent's name and emoji, saved to the agent; a new emoji is forged into its being first. */
export function AppearanceEditor({ agentId, displayed, onBack, service = api, primeForgeSound = primeDefault }: AppearanceEditorProps) {
  const record = useChatStore((s) => s.fetchedAgents.find((agent) => agent.id === agentId));
  const override = useChatStore((s) => s.agentOverrides[agentId]);
  const [fields, setFields] = useState<Look>(() => startingLook(displayed, override));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [status, setStatus] = useState('');
  const [forge, setForge] = useState<{ work: Promise<void>; save: AppearanceSave } | null>(null);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  if (!record) {
    return (
      <div className="settings-stack">
        <p className="settings-note">Agent not found.</p>
        {onBack && (
          <button type="button" className="button button--quiet settings-inline-action" onClick={onBack}>
            Back
          </button>
        )}
      </div>
    );
  }

  const changed = lookChanged(fields, displayed);

  function saved(save: AppearanceSave) {
    useChatStore.getState().setAgentOverride(agentId, { name: save.override.name, emoji: save.override.emoji });
    if (!mounted.current) return;
    setFields((current) => ({ ...current, name: save.changes.name }));
    setStatus(SAVED);
    setSaving(false);
    setForge(null);
  }

  function failed(failure: unknown) {
    if (!mounted.current) return;
    setError(errorText(failure, 'Could not save the appearance. Try again.'));
    setSaving(false);
    setForge(null);
  }

  function save() {
    if (saving || !record) return;
    const plan = appearanceSave(fields, record);
    if ('problem' in plan) {
      setError(plan.problem);
      return;
    }
    setError('');
    setStatus('');
    setSaving(true);
    if (!plan.emojiChanged) {
      service.updateAgentConfig(record.slug, plan.changes).then(() => saved(plan), failed);
      return;
    }
    primeForgeSound();
    const work = service.updateAgentConfig(record.slug, plan.changes);
    // Closed before the reveal: the change is saved all the same, so the look follows it.
    work.then(
      () => {
        if (!mounted.current) saved(plan);
      },
      () => {},
    );
    setForge({ work, save: plan });
  }

  function edit(change: Partial<Look>) {
    setError('');
    if (change.emoji !== undefined && change.emoji !== fields.emoji) setForge(null);
    setFields((current) => ({ ...current, ...change }));
  }

  const forging = fields.emoji !== displayed.emoji || forge !== null;
  return (
    <div className="appearance-editor">
      <div className="appearance-stage" aria-live="polite">
        {forging ? (
          <ForgeAnimation<void>
            key={fields.emoji}
            emoji={fields.emoji}
            slug={record.slug}
            work={forge?.work ?? null}
            height={180}
            onRevealed={() => forge && saved(forge.save)}
            onCooled={failed}
          />
        ) : (
          <div className="appearance-avatar-tile">
            <Avatar agent={displayed} size={96} label={`${displayed.name}’s being`} />
          </div>
        )}
      </div>
      <div className="appearance-fields">
        <IdentityEditor
          values={{ name: fields.name, emoji: fields.emoji, identity: '' }}
          onChange={edit}
          showIdentity={false}
          offPaletteNote
          disabled={saving}
          onSubmitName={() => {
            if (changed && !saving) save();
          }}
        />
        <div className="appearance-save">
          <button type="button" className="button" disabled={saving} onClick={save}>
            {saving ? 'Saving…' : 'Save appearance'}
          </button>
          <div className="save-status-line" aria-live="polite">
            {error ? (
              <p className="save-status is-error" role="alert">
                {error}
              </p>
            ) : changed && !saving ? (
              <p className="save-status is-pending">Unsaved changes — press Enter or Save appearance.</p>
            ) : !changed && status ? (
              <p className="save-status is-saved">{status}</p>
            ) : null}
          </div>
        </div>
      </div>
    </div>
  );
}
