import type { AgentConfigDoc } from '../../../../foundation/api/types';
import { useDeploymentStore } from '../../../../foundation/frame/deploymentStore';
import { FormSave, SettingsField, SettingsSection, SwitchRow, TimeZoneSelect, useFormFields, useFormRun, type SaveConfig } from '../../kit';
import { heartbeatChange, heartbeatProblem, readHeartbeat, windowHint, type HeartbeatFields } from './routinesRules';

export const ROUTINE_DESCRIPTION = 'Changes apply within a minute. No restart needed.';

export function HeartbeatForm({ doc, save, slug }: { doc: AgentConfigDoc; save: SaveConfig; slug: string }) {
  const { fields, edit } = useFormFields<HeartbeatFields>(() => readHeartbeat(doc));
  const form = useFormRun(save);
  const capShown = useDeploymentStore((s) => s.authMode !== 'openrouter');

  return (
    <SettingsSection heading="Heartbeat" description={ROUTINE_DESCRIPTION}>
      <SwitchRow
        label="Check in on a timer"
        hint="Off by default. When on, the agent gets a nudge on a regular rhythm to keep its own notes tidy. It runs in its own Heartbeat chat, not your main one."
        checked={fields.enabled}
        onChange={(enabled) => edit({ enabled })}
      />
      <SettingsField label="Every … minutes" hint="Try 60 or 120 if 30 is too chatty.">
        <input className="field-input field-input--short" type="number" min={1} inputMode="numeric" value={fields.interval} onChange={(e) => edit({ interval: e.target.value })} />
      </SettingsField>
      <SettingsField label="Only between" hint={windowHint(fields.start, fields.end)} group>
        <div className="settings-inline">
          <input className="field-input field-input--time" type="time" aria-label="Start time" value={fields.start} onChange={(e) => edit({ start: e.target.value })} />
          <span>and</span>
          <input className="field-input field-input--time" type="time" aria-label="End time" value={fields.end} onChange={(e) => edit({ end: e.target.value })} />
        </div>
      </SettingsField>
      <TimeZoneSelect value={fields.timezone} onChange={(timezone) => edit({ timezone })} />
      <SettingsField label="What to do each time">
        <textarea className="field-input" rows={3} value={fields.instructions} onChange={(e) => edit({ instructions: e.target.value })} />
      </SettingsField>
      {capShown && (
        <SettingsField label="Spending cap per check-in" hint="In US dollars. Leave it empty for no cap.">
          <input className="field-input field-input--short" inputMode="decimal" placeholder="No cap" value={fields.cap} onChange={(e) => edit({ cap: e.target.value })} />
        </SettingsField>
      )}
      <FormSave
        form={form}
        onSave={() => void form.submit(heartbeatProblem(fields, capShown), heartbeatChange(fields, capShown), 'Updated heartbeat settings')}
        slug={slug}
      />
    </SettingsSection>
  );
}
