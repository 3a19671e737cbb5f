import { useState } from 'react';
import type { AgentConfigDoc } from '../../../../foundation/api/types';
import { ChipList, Collapsible, FormSave, getConfigPath, setConfigPath, SettingsField, SettingsSection, useFormFields, useFormRun, type AgentConfigDocHandle, type ConfigPath } from '../../kit';
import { cleanRules, readRules, toolRuleProblem } from './permissionsRules';

const ALLOWED: ConfigPath = ['claude', 'allowed_tools'];
const DISALLOWED: ConfigPath = ['claude', 'disallowed_tools'];

/** One list of rules: chips with their "×", and an input that adds what was typed on Enter or on leaving it. */
function RuleList({ label, rules, onChange, disabled }: { label: string; rules: string[]; onChange: (rules: string[]) => void; disabled: boolean }) {
  const [typed, setTyped] = useState('');
  const [problem, setProblem] = useState('');
  function add() {
    const rule = typed.trim();
    if (!rule) return;
    const refusal = toolRuleProblem(rule);
    setProblem(refusal ?? '');
    if (refusal) return;
    onChange(cleanRules([...rules, rule]));
    setTyped('');
  }
  return (
    <SettingsField
      label={label}
      className="tool-rule-chips"
      error={problem || undefined}
      above={<ChipList label={`${label}: rules`} items={rules} disabled={disabled} onRemove={(rule) => onChange(rules.filter((r) => r !== rule))} />}
    >
      <input
        className="field-input"
        value={typed}
        placeholder="Type a rule and press Enter"
        disabled={disabled}
        onChange={(event) => {
          setTyped(event.target.value);
          setProblem('');
        }}
        onBlur={add}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            add();
          }
        }}
      />
    </SettingsField>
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
