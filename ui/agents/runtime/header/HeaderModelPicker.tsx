import { useCallback, useEffect, useState } from 'react';
import { api } from '../../../foundation/api';
import type { AgentConfigDoc, OpenRouterModel } from '../../../foundation/api/types';
import { errorText } from '../../../foundation/client/errors';
import { useDeploymentStore } from '../../../foundation/frame/deploymentStore';
import { describeClaudeModel } from '../../../conversations/store/claudeModel';
import { useChatStore } from '../../../conversations/store/useChatStore';
import { getConfigPath, readText, setConfigPath } from '../../settings/config/configPath';
import { configSaves } from '../../settings/config/configSaves';
import { CLAUDE_FAMILY_CHOICES, headerFamily } from '../modelRules';
import { OpenRouterModelSelect } from '../OpenRouterModelSelect';
import { isAccountRuntime } from '../runtimeModels';
import { useRanModels } from '../useRanModels';
import { Chevron, HeaderMenuItem, HeaderPopover } from './HeaderPopover';
import { modelTooltip, RUNTIME_CHANGED } from './headerTexts';

export type HeaderModelService = Pick<typeof api, 'getAgentConfig' | 'getOpenRouter' | 'getOpenRouterModels' | 'getRanModels'>;

/** A write of the header controls: only into a document that still runs on Claude. */
export function claudeWrite(path: readonly string[], value: string | null) {
  return (doc: AgentConfigDoc): AgentConfigDoc => {
    if ((doc.engine ?? 'claude') !== 'claude') throw new Error(RUNTIME_CHANGED);
    return setConfigPath(doc, path, value);
  };
}

/** The chat header's model control for a Claude agent, on the user's plan or on OpenRouter. */
export function HeaderModelPicker({ slug, service = api }: { slug: string; service?: HeaderModelService }) {
  const model = useChatStore((s) => s.agentModel[slug]);
  const openrouter = useDeploymentStore((s) => s.authMode === 'openrouter');
  const ran = useRanModels(slug, !openrouter, service);
  const [catalogue, setCatalogue] = useState<OpenRouterModel[]>([]);
  const [summary, setSummary] = useState('');
  const [open, setOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const needsLoad = model === undefined || model.includes('/') || openrouter;

  useEffect(() => {
    if (!needsLoad) return undefined;
    let live = true;
    (async () => {
      const doc = await service.getAgentConfig(slug);
      const engine = readText(doc.engine, 'claude') || 'claude';
      const store = useChatStore.getState();
      store.setAgentEngine(slug, engine);
      if (!live || isAccountRuntime(engine)) return;
      if (!openrouter) {
        store.setAgentModel(slug, readText(getConfigPath(doc, ['claude', 'model']), '') || 'default');
        return;
      }
      const [account, models] = await Promise.all([service.getOpenRouter(), service.getOpenRouterModels()]);
      if (!live) return;
      setCatalogue(Array.isArray(models.models) ? models.models : []);
      setSummary(readText(getConfigPath(doc, ['openrouter', 'summary_model']), ''));
      store.setAgentModel(slug, readText(getConfigPath(doc, ['openrouter', 'model']), '') || account.model || '');
    })().catch(() => {
      // The control keeps what it shows; the next opening of the chat tries again.
    });
    return () => {
      live = false;
    };
  }, [slug, needsLoad, openrouter, service]);

  const onOpenChange = useCallback((next: boolean) => {
    setOpen(next);
    if (!next) setError('');
  }, []);

  if (model === undefined) return null;
  const description = describeClaudeModel(model, ran);
  const label = openrouter ? model || 'Sonnet' : description.label;

  async function write(path: readonly string[], value: string | null, description: string, optimistic: boolean) {
    if (saving) return;
    const previous = useChatStore.getState().agentModel[slug];
    if (optimistic && value !== null) useChatStore.getState().setAgentModel(slug, value);
    setSaving(true);
    setError('');
    try {
      await configSaves.save(slug, claudeWrite(path, value), description);
      if (path[1] === 'summary_model') setSummary(value ?? '');
      setOpen(false);
    } catch (failure) {
      if (optimistic) useChatStore.getState().setAgentModel(slug, previous || 'default');
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  }

  const selected = headerFamily(model);
  return (
    <HeaderPopover
      open={open}
      onOpenChange={onOpenChange}
      kind={openrouter ? 'dialog' : 'menu'}
      label={`Model: ${saving ? 'Saving…' : label}`}
      panelLabel="Model"
      title={modelTooltip({ openrouter, model, ran: description.ran })}
      className="header-model"
      error={error}
      button={
        <>
          <span aria-hidden="true">◇</span>
          <span>{saving ? 'Saving…' : label}</span>
          <Chevron />
        </>
      }
    >
      {openrouter ? (
        <div className="header-openrouter">
          <OpenRouterModelSelect
            label="Conversation model"
            catalogue={catalogue}
            value={model}
            toolsOnly
            disabled={saving}
            onChange={(id) => id && id !== model && void write(['openrouter', 'model'], id, 'Switch OpenRouter model', true)}
          />
          <OpenRouterModelSelect
            label="Summary model"
            catalogue={catalogue}
            value={summary}
            inherit
            inheritLabel="Use account default"
            disabled={saving}
            onChange={(id) => void write(['openrouter', 'summary_model'], id || null, 'Switch OpenRouter summary model', false)}
          />
          <p className="settings-hint">An unset summary override uses the account default. Claude effort settings do not apply to OpenRouter.</p>
        </div>
      ) : (
        CLAUDE_FAMILY_CHOICES.map((family) => (
          <HeaderMenuItem
            key={family.id}
            checked={selected === family.id}
            mark={selected === family.id}
            disabled={saving}
            onSelect={() => family.id !== model && void write(['claude', 'model'], family.id, 'Switch Claude model', true)}
          >
            {family.label}
          </HeaderMenuItem>
        ))
      )}
    </HeaderPopover>
  );
}
