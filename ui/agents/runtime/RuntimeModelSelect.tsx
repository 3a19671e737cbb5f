import { useEffect, useId, useState } from 'react';
import { api } from '../../foundation/api';
import type { RuntimeModel } from '../../foundation/api/types';
import { errorText } from '../../foundation/client/errors';
import { useChatStore } from '../../conversations/store/useChatStore';
import { configSaves } from '../settings/config/configSaves';
import { ErrorLine } from '../settings/kit/ErrorLine';
import {
  currentRuntimeModel,
  isAccountRuntime,
  runtimeProduct,
  runtimeSection,
  withRuntimeEffort,
  withRuntimeModel,
  type AccountRuntime,
} from './runtimeModels';

export interface RuntimeModelSelectProps {
  slug: string;
  field: 'model' | 'effort';
  /** Drawn small, for the chat header. */
  compact?: boolean;
  service?: Pick<typeof api, 'getAgentConfig' | 'getRuntimeModels'>;
}

class RuntimeMoved extends Error {}

/** The model or effort of a ChatGPT or Gemini agent, chosen from what its account offers. */
export function RuntimeModelSelect({ slug, field, compact = false, service = api }: RuntimeModelSelectProps) {
  const id = useId();
  const [loaded, setLoaded] = useState<{ engine: AccountRuntime; models: RuntimeModel[] } | null>(null);
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const model = useChatStore((s) => s.agentModel[slug] ?? '');
  const effort = useChatStore((s) => s.agentEffort[slug] ?? '');

  useEffect(() => {
    let live = true;
    Promise.all([service.getAgentConfig(slug), service.getRuntimeModels(slug)]).then(
      ([doc, answer]) => {
        const store = useChatStore.getState();
        const engine = doc.engine;
        if (!live || !isAccountRuntime(engine) || answer.engine !== engine) return;
        if (store.agentEngine[slug] && store.agentEngine[slug] !== engine) return;
        const models = Array.isArray(answer.models) ? answer.models.filter((m) => typeof m?.model === 'string') : [];
        setLoaded({ engine, models });
        store.setAgentModel(slug, currentRuntimeModel(doc, engine, models));
        const stored = runtimeSection(doc, engine).effort;
        store.setAgentEffort(slug, typeof stored === 'string' ? stored : '');
      },
      (failure: unknown) => live && setError(errorText(failure) || 'Could not load account models.'),
    );
    return () => {
      live = false;
    };
  }, [slug, service]);

  if (!loaded) {
    return error ? <ErrorLine>{error}</ErrorLine> : null;
  }
  const { engine, models } = loaded;
  const product = runtimeProduct(engine);
  const current = models.find((entry) => entry.model === model);

  async function choose(value: string) {
    setSaving(true);
    setError('');
    try {
      const saved = await configSaves.save(
        slug,
        (doc) => {
          if (doc.engine !== engine) throw new RuntimeMoved();
          return field === 'model' ? withRuntimeModel(doc, engine, models, value) : withRuntimeEffort(doc, engine, models, value);
        },
        `Switch ${product} ${field}`,
      );
      const store = useChatStore.getState();
      if (store.agentEngine[slug] === undefined || store.agentEngine[slug] === engine) {
        const section = runtimeSection(saved.doc, engine);
        store.setAgentModel(slug, currentRuntimeModel(saved.doc, engine, models));
        store.setAgentEffort(slug, typeof section.effort === 'string' ? section.effort : '');
      }
    } catch (failure) {
      // The agent moved to another runtime meanwhile: this select no longer applies.
      if (!(failure instanceof RuntimeMoved)) setError(errorText(failure) || 'Could not save runtime settings.');
    } finally {
      setSaving(false);
    }
  }

  const label = `${product} ${field}`;
  return (
    <div className={compact ? 'runtime-select is-compact' : 'runtime-select settings-field'}>
      <label htmlFor={id} className={compact ? 'visually-hidden' : 'settings-label'}>
        {label}
      </label>
      <select
        id={id}
        className="field-input"
        value={field === 'model' ? model : current?.supportedReasoningEfforts?.includes(effort) ? effort : ''}
        disabled={saving}
        title={compact ? label : undefined}
        onChange={(event) => void choose(event.target.value)}
      >
        {field === 'model' ? (
          <>
            {!current && <option value={model}>{model || 'Choose a model'}</option>}
            {models.map((entry) => (
              <option key={entry.model} value={entry.model}>
                {entry.displayName || entry.model}
              </option>
            ))}
          </>
        ) : (
          <>
            <option value="">{`Default (${current?.defaultReasoningEffort || 'unavailable'})`}</option>
            {(current?.supportedReasoningEfforts ?? []).map((level) => (
              <option key={level} value={level}>
                {level}
              </option>
            ))}
          </>
        )}
      </select>
      {error && <ErrorLine>{error}</ErrorLine>}
    </div>
  );
}
