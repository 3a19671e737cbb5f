import { useId, useRef, useState } from 'react';
import { api } from '../../../../foundation/api';
import type { AgentConfigDoc, AuthStateAnswer } from '../../../../foundation/api/types';
import { useIsHosted } from '../../../../foundation/frame/deploymentStore';
import { useChatStore } from '../../../../conversations/store/useChatStore';
import { parseContextLimit } from '../../../runtime/contextLimit';
import { runtimeAvailable, RuntimeSelect, type RuntimeId } from '../../../runtime/RuntimeSelect';
import { FormSave, getConfigPath, readNumber, readText, setConfigPath, SettingsField, SettingsSection, useFormRun, useLoaded, type AgentConfigDocHandle, type ConfigChange } from '../../kit';

type MemoryChoice = 'follow' | 'keep';
const DEFAULT_CONTEXT = 1048576;

/** Which AI service writes the agent's replies, and, for Gemini, its context limit. */
export function RuntimeSection({ slug, config }: { slug: string; config: AgentConfigDocHandle }) {
  const auth = useLoaded(() => api.getAuthState(), slug);

  return (
    <SettingsSection heading="Runtime" description="Which AI service writes this agent’s replies.">
      {auth.error || config.error ? (
        <p className="settings-error">Could not load the agent runtime.</p>
      ) : (
        auth.value && config.doc && <RuntimeForm slug={slug} config={config} doc={config.doc} auth={auth.value} />
      )}
    </SettingsSection>
  );
}

interface RuntimeFormProps {
  slug: string;
  config: AgentConfigDocHandle;
  doc: AgentConfigDoc;
  auth: AuthStateAnswer;
}

function RuntimeForm({ slug, config, doc, auth }: RuntimeFormProps) {
  const storedEngine = readText(doc.engine, 'claude') || 'claude';
  const storedContext = String(readNumber(getConfigPath(doc, ['gemini', 'context_window']), DEFAULT_CONTEXT));
  const [engine, setEngine] = useState<string>(storedEngine);
  const [context, setContext] = useState(storedContext);
  const [choice, setChoice] = useState<MemoryChoice | null>(null);
  const choiceRef = useRef(choice);
  choiceRef.current = choice;
  const form = useFormRun((change: ConfigChange, description: string) => config.save(change, description, { summaryProviderChoice: choiceRef.current ?? undefined }), {
    failureText: 'Could not save runtime.',
  });
  const hosted = useIsHosted();
  const contextId = useId();
  const capabilities = auth.engines ?? {};

  const provider = getConfigPath(doc, ['lcm', 'summary_provider']);
  const askMemory = engine !== storedEngine && typeof provider === 'string' && provider !== '' && provider !== 'agent';
  const limit = parseContextLimit(context);
  const changed = engine !== storedEngine || (engine === 'gemini' && context !== storedContext);
  const canSave =
    changed && (!askMemory || choice !== null) && runtimeAvailable(engine as RuntimeId, hosted, capabilities) && (engine !== 'gemini' || limit !== null);

  async function save() {
    const chosen = engine;
    const saved = await form.run((fresh) => {
      let next = setConfigPath(fresh, ['engine'], chosen);
      if (chosen === 'gemini' && limit !== null) next = setConfigPath(next, ['gemini', 'context_window'], limit);
      if (choiceRef.current === 'follow') next = setConfigPath(next, ['lcm', 'summary_provider'], 'agent');
      return next;
    }, 'Switch agent runtime');
    if (saved) {
      useChatStore.getState().setAgentEngine(slug, chosen);
      setChoice(null);
    }
  }

  return (
    <>
      <RuntimeSelect
        value={engine}
        capabilities={capabilities}
        onChange={(next) => {
          setEngine(next);
          setChoice(null);
        }}
      />
      {engine === 'gemini' && (
        <>
          <SettingsField label="Gemini context limit (tokens)" hint="1,048,576 was verified for Gemini 3.8 Flash. Check this limit for another model.">
            <input id={contextId} className="field-input field-input--short" inputMode="numeric" value={context} onChange={(e) => setContext(e.target.value)} />
          </SettingsField>
          <p className="settings-warning">Terminal commands are disabled when file restrictions apply. File and MCP tools remain available.</p>
        </>
      )}
      {askMemory && (
        <fieldset className="settings-field settings-radios">
          <legend className="settings-label">{`Memory currently uses ${String(provider)}. Choose what happens next.`}</legend>
          {(
            [
              ['follow', 'Follow the agent runtime'],
              ['keep', 'Keep the memory provider'],
            ] as const
          ).map(([value, label]) => (
            <label key={value} className="settings-radio">
              <input type="radio" name={`${contextId}-memory`} checked={choice === value} onChange={() => setChoice(value)} />
              <span>{label}</span>
            </label>
          ))}
        </fieldset>
      )}
      {engine === 'gemini' && capabilities.gemini?.connected !== true && (
        <p className="settings-warning">Connect Google in AI providers before sending a message.</p>
      )}
      {engine === 'codex' && capabilities.codex?.connected !== true && (
        <p className="settings-warning">Connect ChatGPT in AI providers before sending a message.</p>
      )}
      <FormSave form={form} onSave={() => void save()} slug={slug} label="Save runtime" disabled={!canSave} />
    </>
  );
}
