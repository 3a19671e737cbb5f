import type { AgentConfigDoc } from '../../../../foundation/api/types';
import { FormSave, SettingsField, SettingsSection, SwitchRow, TimeZoneSelect, useFormFields, useFormRun, type SaveConfig } from '../../kit';
import { ROUTINE_DESCRIPTION } from './HeartbeatForm';
import { readReflection, reflectionChange, reflectionProblem, type ReflectionFields } from './routinesRules';

export function ReflectionForm({ doc, save, slug }: { doc: AgentConfigDoc; save: SaveConfig; slug: string }) {
  const { fields, edit } = useFormFields<ReflectionFields>(() => readReflection(doc));
  const form = useFormRun(save);

  return (
    <SettingsSection heading="Nightly reflection" description={ROUTINE_DESCRIPTION}>
      <SwitchRow
        label="Reflect every night"
        hint="On by default. Once a night the agent reviews what went wrong and tidies its own memory. A quiet night, with nothing to reflect on, is skipped and costs nothing."
        checked={fields.enabled}
        onChange={(enabled) => edit({ enabled })}
      />
      {fields.custom !== null ? (
        <SettingsField label="At" group>
          <p className="settings-custom-schedule">
            <code>{fields.custom}</code> <span>Custom schedule — edit it in tolve.yaml</span>
          </p>
        </SettingsField>
      ) : (
        <SettingsField label="At">
          <input className="field-input field-input--time" type="time" aria-label="Reflection time" value={fields.time} onChange={(e) => edit({ time: e.target.value })} />
        </SettingsField>
      )}
      <TimeZoneSelect value={fields.timezone} onChange={(timezone) => edit({ timezone })} />
      <SwitchRow
        label="Send the morning summary on Telegram"
        hint="A short note in plain words about what the night changed. A night that changed nothing sends nothing."
        checked={fields.telegram}
        onChange={(telegram) => edit({ telegram })}
      />
      <SwitchRow
        label="Let it correct its own memory and rules"
        hint="It may fix lines in MEMORY.md and try one new behaviour rule a week on trial. Every change is committed, so it can be undone."
        checked={fields.selfEdit}
        onChange={(selfEdit) => edit({ selfEdit })}
      />
      <SwitchRow
        label="Practice run: report only, change nothing"
        hint="Runs the whole reflection and reports what it would do, but writes nothing."
        checked={fields.dryRun}
        onChange={(dryRun) => edit({ dryRun })}
      />
      <FormSave form={form} onSave={() => void form.submit(reflectionProblem(fields), reflectionChange(fields), 'Updated nightly reflection settings')} slug={slug} />
    </SettingsSection>
  );
}
