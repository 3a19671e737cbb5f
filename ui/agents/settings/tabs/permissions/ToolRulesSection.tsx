import type { AgentConfigDoc } from '../../../../foundation/api/types';
import { ChipList, Collapsible, EntryInput, FormSave, getConfigPath, setConfigPath, SettingsSection, useFormFields, useFormRun, type AgentConfigDocHandle, type ConfigPath } from '../../kit';
import { cleanRules, readRules, toolRuleProblem } from './permissionsRules';

const ALLOWED: ConfigPath = ['claude', 'allowed_tools'];
const DISALLOWED: ConfigPath = ['claude', 'disallowed_tools'];

/** One list of rules: an input that adds what was typed on Enter or on leaving it, and the rules as chips. */
function RuleList({ label, rules, onChange, disabled }: { label: string; rules: string[]; onChange: (rules: string[]) => void; disabled: boolean }) {
  return (
    <div className="settings-setting tool-rule-chips">
      <EntryInput
        label={label}
        placeholder="Type a rule and press Enter"
        onAdd={(text) => {
          const refusal = toolRuleProblem(text);
          if (refusal) return refusal;
          onChange(cleanRules([...rules, text]));
          return null;
        }}
      />
      <ChipList label={`${label}: rules`} items={rules} disabled={disabled} onRemove={(rule) => onChange(rules.filter((r) => r !== rule))} />
    </div>
  );
}

function ToolRulesForm({ slug, config, doc }: { slug: string; config: AgentConfigDocHandle; doc: AgentConfigDoc }) {
  const form = useFormRun(config.save);
  const { fields, edit } = useFormFields(() => ({
    allowed: cleanRules(readRules(getConfigPath(doc, ALLOWED))),
    disallowed: cleanRules(readRules(getConfigPath(doc, DISALLOWED))),
  }));

  function save() {
    const allowed = cleanRules(fields.allowed);
    const disallowed = cleanRules(fields.disallowed);
    const refused = [...allowed, ...disallowed].map(toolRuleProblem).find((problem) => problem !== null) ?? null;
    void form.submit(
      refused,
      (current) => {
        const next = setConfigPath(current, ALLOWED, allowed.length > 0 ? allowed : undefined);
        return setConfigPath(next, DISALLOWED, disallowed.length > 0 ? disallowed : undefined);
      },
      'Settings: tool rules',
    );
  }

  return (
    <>
      <RuleList label="Always allowed" rules={fields.allowed} disabled={form.saving} onChange={(allowed) => edit({ allowed })} />
      <RuleList label="Never allowed" rules={fields.disallowed} disabled={form.saving} onChange={(disallowed) => edit({ disallowed })} />
      <FormSave form={form} onSave={save} slug={slug} />
    </>
  );
}

/** Tools the agent may always or never use, named with an optional pattern. */
export function ToolRulesSection({ slug, config }: { slug: string; config: AgentConfigDocHandle }) {
  return (
    <Collapsible summary="Advanced: tool rules">
      <SettingsSection
        heading="Tool rules"
        description={
          <>
            Rules name a tool, optionally with a pattern, for example <code>Bash(git *)</code>, <code>WebFetch</code> or <code>mcp__github__*</code>. Changes apply
            to a running agent right away.
          </>
        }
      >
        {config.error ? (
          <p className="settings-error">{config.error}</p>
        ) : config.doc ? (
          <ToolRulesForm key={slug} slug={slug} config={config} doc={config.doc} />
        ) : (
          <p className="settings-note">Loading…</p>
        )}
      </SettingsSection>
    </Collapsible>
  );
}
