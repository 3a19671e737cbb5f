import { api } from '../../../../foundation/api';
import type { OpenRouterModel } from '../../../../foundation/api/types';
import { errorText } from '../../../../foundation/client/errors';
import { useChatStore } from '../../../../conversations/store/useChatStore';
import { EFFORT_LABELS, effortChoices, isEffortLevel, replyLimit, replyLimitText } from '../../../runtime/modelRules';
import { OpenRouterModelSelect } from '../../../runtime/OpenRouterModelSelect';
import { getConfigPath, readText, SaveStatus, SelectField, useDocSetting, useLoaded, type AgentConfigDocHandle, type DocSetting } from '../../kit';
import { claudeGuard } from './modelTabRules';

const text = (raw: unknown) => readText(raw, '');

interface ModelRoleProps {
  slug: string;
  setting: DocSetting<string>;
  label: string;
  catalogue: readonly OpenRouterModel[];
  description: string;
  note?: string;
  inherit?: boolean;
  toolsOnly?: boolean;
  /** What the select shows when the agent sets nothing. */
  fallback?: string;
  onChosen?: (id: string) => void;
  guarded?: boolean;
}

/** One model role: a non-empty choice is written, the empty one removes the agent's own choice. */
function ModelRole({ slug, setting, label, catalogue, description, note, inherit = false, toolsOnly = false, fallback = '', onChosen, guarded = false }: ModelRoleProps) {
  return (
    <div className="settings-setting">
      <OpenRouterModelSelect
        label={label}
        catalogue={catalogue}
        value={setting.value || fallback}
        inherit={inherit}
        inheritLabel="Use account default"
        toolsOnly={toolsOnly}
        disabled={setting.saving}
        onChange={(id) => {
          if (!id && !inherit) return;
          void setting.set(id, description, {
            write: id || undefined,
            guard: guarded ? claudeGuard : undefined,
            onSuccess: onChosen ? () => onChosen(id) : undefined,
          });
        }}
      />
      {note && <p className="settings-hint">{note}</p>}
      <SaveStatus state={setting} slug={slug} />
    </div>
  );
}

/** The agent's OpenRouter models for its four roles and its thinking level there. */
export function OpenRouterModelSettings({ slug, config }: { slug: string; config: AgentConfigDocHandle }) {
  const loaded = useLoaded(() => Promise.all([api.getOpenRouter(), api.getOpenRouterModels()]), slug);
  const conversation = useDocSetting(config, ['openrouter', 'model'], text);
  const summary = useDocSetting(config, ['openrouter', 'summary_model'], text);
  const background = useDocSetting(config, ['openrouter', 'fast_model'], text);
  const subagent = useDocSetting(config, ['openrouter', 'subagent_model'], text);
  const effort = useDocSetting(config, ['openrouter', 'effort'], text);

  if (loaded.error) return <p className="settings-error">{`Couldn’t load OpenRouter models: ${errorText(loaded.error)}`}</p>;
  if (!loaded.value) return <p className="settings-note">Loading OpenRouter models…</p>;
  const [account, answer] = loaded.value;
  const catalogue: OpenRouterModel[] = Array.isArray(answer.models) ? answer.models : [];

  const conversationModel = conversation.value || account.model || '';
  const backgroundModel = background.value || account.fast_model || '';
  const subagentModel = subagent.value || account.subagent_model || '';
  const dreamModels = [getConfigPath(config.doc, ['dream', 'model']), getConfigPath(config.doc, ['dream', 'escalation_model'])]
    .map(text)
    .filter((id) => id.includes('/'));
  const choices = effortChoices(catalogue, [conversationModel, backgroundModel, subagentModel, ...dreamModels]);
  const storedEffort = effort.value;
  const limit = replyLimit(
    catalogue,
    conversationModel,
    backgroundModel,
    { maxOutputTokens: getConfigPath(config.doc, ['openrouter', 'max_output_tokens']), effort: storedEffort || null },
    subagentModel,
  );
  const effortOptions = [
    { value: '', label: 'Default' },
    ...(storedEffort && !(choices.levels as string[]).includes(storedEffort) ? [{ value: storedEffort, label: isEffortLevel(storedEffort) ? EFFORT_LABELS[storedEffort] : storedEffort }] : []),
    ...choices.levels.map((level) => ({ value: level, label: EFFORT_LABELS[level] })),
  ];

  return (
    <>
      <ModelRole
        slug={slug}
        setting={conversation}
        label="Conversation model"
        catalogue={catalogue}
        description="Switch OpenRouter model"
        fallback={account.model ?? ''}
        toolsOnly
        guarded
        onChosen={(id) => useChatStore.getState().setAgentModel(slug, id)}
      />
      <ModelRole slug={slug} setting={summary} label="Summary model" catalogue={catalogue} description="Switch OpenRouter summary model" inherit />
      <ModelRole
        slug={slug}
        setting={background}
        label="Background model"
        catalogue={catalogue}
        description="Switch OpenRouter background model"
        note="Runs heartbeat checks and Claude Code’s quick housekeeping calls."
        inherit
        toolsOnly
      />
      <ModelRole
        slug={slug}
        setting={subagent}
        label="Subagent model"
        catalogue={catalogue}
        description="Switch OpenRouter subagent model"
        note="Runs the work this agent hands to helpers such as the coder. It needs a context window at least as large as the conversation model’s."
        inherit
        toolsOnly
      />
      <SelectField
        label="OpenRouter thinking effort"
        hint="Default leaves it to the installed Claude Code. A level applies to the agent’s own requests through OpenRouter: chats, scheduled jobs, heartbeat checks and nightly reflection, so background jobs run at the same level. Memory summaries and soul import aren’t affected. A level also gives replies room for thinking, up to 32,000 tokens."
        setting={effort}
        options={effortOptions}
        slug={slug}
        onChoose={(value) => void effort.set(value, 'Change OpenRouter thinking effort', { write: value || undefined })}
      />
      {!choices.listed && <p className="settings-hint">None of the chosen models lists its thinking levels, so OpenRouter may ignore this setting.</p>}
      {limit && <p className="settings-hint">{replyLimitText(limit)}</p>}
      {storedEffort === 'max' && (
        <p className="settings-warning">
          Max can think for minutes without writing. Claude Code before 2.1.299 gives up after 180 seconds without output, and the turn fails, still billed.
        </p>
      )}
    </>
  );
}
