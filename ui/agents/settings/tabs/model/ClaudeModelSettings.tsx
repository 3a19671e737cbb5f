import { describeClaudeModel } from '../../../../conversations/store/claudeModel';
import { useChatStore } from '../../../../conversations/store/useChatStore';
import { CLAUDE_FAMILY_CHOICES, EFFORT_LABELS, EFFORT_LEVELS, shownClaudeModel } from '../../../runtime/modelRules';
import { useRanModels } from '../../../runtime/useRanModels';
import { getConfigPath, readText, SelectField, useDocSetting, type AgentConfigDocHandle } from '../../kit';
import { claudeGuard } from './modelTabRules';

const FAMILY_OPTIONS = CLAUDE_FAMILY_CHOICES.map((family) => ({ value: family.id, label: family.label }));
const isFamily = (value: string) => FAMILY_OPTIONS.some((option) => option.value === value);

/** The Claude model, the model for helpers and the thinking effort. */
export function ClaudeModelSettings({ slug, config }: { slug: string; config: AgentConfigDocHandle }) {
  const model = useDocSetting(config, ['claude', 'model'], shownClaudeModel);
  const subagent = useDocSetting(config, ['claude', 'subagent_model'], (raw) => readText(raw, ''));
  const effort = useDocSetting(config, ['claude', 'effort'], (raw) => readText(raw, ''));
  const ran = useRanModels(slug, true);

  const storedModel = readText(getConfigPath(config.doc, ['claude', 'model']), '');
  const description = describeClaudeModel(storedModel, ran);
  const ranNote = description.ran
    ? description.ran === storedModel
      ? ` Runs ${description.label} (${description.ran}).`
      : ` Last ran as ${description.label} (${description.ran}).`
    : '';

  const extra = (value: string) => (value && !isFamily(value) ? [{ value, label: value }] : []);

  return (
    <>
      <SelectField
        label="Claude model"
        hint={`Haiku is the fastest and cheapest. Each name runs the newest model in that family that your Claude Code knows.${ranNote}`}
        setting={model}
        options={[...extra(model.value), ...FAMILY_OPTIONS]}
        slug={slug}
        onChoose={(value) =>
          void model.set(value, 'Switch Claude model', {
            guard: claudeGuard,
            onSuccess: () => useChatStore.getState().setAgentModel(slug, value),
          })
        }
      />
      <SelectField
        label="Subagent model"
        hint="The model for the work this agent hands to helpers such as the coder. Same as conversation model keeps today’s behavior. An agent can still pick a model for one helper."
        setting={subagent}
        options={[{ value: '', label: 'Same as conversation model' }, ...extra(subagent.value), ...FAMILY_OPTIONS]}
        slug={slug}
        onChoose={(value) => void subagent.set(value, 'Switch Claude subagent model', { write: value || undefined, guard: claudeGuard })}
      />
      <SelectField
        label="Thinking effort"
        hint="Automatic thinks harder in your chats and keeps background jobs cheaper."
        setting={effort}
        options={[{ value: '', label: 'Automatic (recommended)' }, ...EFFORT_LEVELS.map((level) => ({ value: level, label: EFFORT_LABELS[level] }))]}
        slug={slug}
        onChoose={(value) =>
          void effort.set(value, value ? 'Switch Claude effort' : 'Use automatic Claude effort', {
            write: value || undefined,
            guard: claudeGuard,
            onSuccess: () => useChatStore.getState().setAgentEffort(slug, value),
          })
        }
      />
    </>
  );
}
