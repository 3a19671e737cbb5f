import { useEffect, useState } from 'react';
import { useChatStore } from '../../../../conversations/store/useChatStore';
import { api } from '../../../../foundation/api';
import type { SoulAnswer } from '../../../../foundation/api/types';
import { errorText, isNotFoundError } from '../../../../foundation/client/errors';
import type { TabBodyProps } from '../../frame/types';
import { ErrorLine, useLoaded } from '../../kit';
import { draftPatch, soulBadge, soulStart, storedDraft } from './soulRules';
import './personality.css';

export type SoulService = Pick<typeof api, 'getSoul' | 'updateSoul'>;

interface LoadedSoul {
  content: string;
  filename: string;
  exists: boolean;
  hatched: boolean;
}

function loadedSoul(answer: SoulAnswer): LoadedSoul {
  return { content: answer.content ?? '', filename: answer.filename ?? 'SOUL.md', exists: answer.exists === true, hatched: answer.hatched === true };
}

/** The agent's soul file: loaded, edited (the draft is kept until saved or discarded) and saved. */
export function PersonalityTab({ agent, slug, agentName, service = api }: TabBodyProps & { service?: SoulService }) {
  const loaded = useLoaded(() => service.getSoul(slug), slug);
  if (loaded.error) {
    return <ErrorLine>{isNotFoundError(loaded.error) ? `No agent named '${slug}'.` : 'Could not load the soul file.'}</ErrorLine>;
  }
  if (!loaded.value || !agent) return <p className="settings-note">Loading…</p>;
  return <SoulEditor agentId={agent.id} slug={slug} agentName={agentName} initial={loadedSoul(loaded.value)} service={service} />;
}

interface SoulEditorProps {
  agentId: string;
  slug: string;
  agentName: string;
  initial: LoadedSoul;
  service: SoulService;
}

function SoulEditor({ agentId, slug, agentName, initial, service }: SoulEditorProps) {
  const [soul, setSoul] = useState(initial);
  const [start] = useState(() => soulStart(initial.content, storedDraft(useChatStore.getState().agentOverrides[agentId])));
  const [text, setText] = useState(start.text);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [saved, setSaved] = useState(false);
  const setOverride = (patch: Record<string, unknown>) => useChatStore.getState().setAgentOverride(agentId, patch);

  useEffect(() => {
    if (start.dropDraft) setOverride({ soulDraft: undefined, soulDraftBase: undefined });
    // Once, for the file as it was loaded.
  }, []);

  const changed = text !== soul.content;

  function edit(next: string) {
    setText(next);
    setSaved(false);
    setOverride(draftPatch(next, soul.content, storedDraft(useChatStore.getState().agentOverrides[agentId])));
  }

  async function save() {
    setSaving(true);
    setError('');
    try {
      const answer = await service.updateSoul(slug, text);
      setSoul((current) => ({ content: text, filename: answer.filename ?? current.filename, hatched: answer.hatched === true, exists: true }));
      setOverride({ soulDraft: undefined, soulDraftBase: undefined });
      setSaved(true);
    } catch (failure) {
      setError(errorText(failure, 'Could not save the soul file.'));
    } finally {
      setSaving(false);
    }
  }

  function discard() {
    setText(soul.content);
    setError('');
    setOverride({ soulDraft: undefined, soulDraftBase: undefined });
  }

  const badge = soulBadge(soul);
  return (
    <div className="settings-stack soul-editor">
      <div className="soul-header">
        <code>{soul.filename}</code>
        <span className={`soul-badge is-${badge}`}>{badge}</span>
      </div>
      <p className="settings-note">
        Markdown with XML-tagged sections. The agent rewrites this itself as it learns; edit it here when you want to steer it directly. Changes are
        picked up when the agent next starts a turn.
        {soul.exists && !soul.hatched && (
          <>
            {' '}
            Deleting the whole <code>&lt;hatching&gt;</code> section and saving marks the agent hatched.
          </>
        )}
      </p>
      {start.changedMeanwhile && changed && (
        <p className="settings-warning" role="status">
          {agentName} rewrote this file after you started editing. Saving replaces its version with yours; Discard shows its version.
        </p>
      )}
      <textarea
        className="field-input soul-text"
        rows={20}
        spellCheck={false}
        aria-label="Soul file content"
        value={text}
        disabled={saving}
        onChange={(event) => edit(event.target.value)}
      />
      {changed ? (
        <div className="settings-inline">
          <button type="button" className="button" disabled={saving} onClick={() => void save()}>
            {saving ? 'Saving…' : 'Save'}
          </button>
          <button type="button" className="button button--quiet" disabled={saving} onClick={discard}>
            Discard
          </button>
          <span className="soul-unsaved">Unsaved changes</span>
        </div>
      ) : (
        saved && <p className="save-status is-saved">Saved to agent.</p>
      )}
      {error && <ErrorLine>{error}</ErrorLine>}
    </div>
  );
}
