import type { AgentConfigDoc } from '../../../../foundation/api/types';
import { FormSave, SettingsSection, SwitchRow, useFormFields, useFormRun, type SaveConfig } from '../../kit';
import { readSchedules, schedulesChange, type SchedulesFields } from './routinesRules';

export function SchedulesForm({ doc, save, slug }: { doc: AgentConfigDoc; save: SaveConfig; slug: string }) {
  const { fields, edit } = useFormFields<SchedulesFields>(() => readSchedules(doc));
  const form = useFormRun(save);
  return (
    <SettingsSection
      heading="Schedules the agent sets"
      description="Reminders and scheduled tasks set by asking the agent in a chat. Changes apply on the next message or within a minute. No restart needed."
    >
      <SwitchRow
        label="Agent schedules"
        hint="On by default. Lets the agent set reminders and scheduled tasks when someone asks for one in a chat. Off: no chat can set one and none of them run. Nothing is deleted; they wait until you turn this back on, except a one-time reminder more than 12 hours late, which is marked missed."
        checked={fields.enabled}
        onChange={(enabled) => edit({ enabled })}
      />
      <SwitchRow
        label="Other chats can set one-time reminders"
        hint="On by default. Direct chats with other people, and groups, may each set up to 3 one-time reminders, which reply only in that chat. Your own chats and your team’s can always set schedules while agent schedules are on."
        checked={fields.otherChats}
        onChange={(otherChats) => edit({ otherChats })}
      />
      <FormSave form={form} onSave={() => void form.run(schedulesChange(fields), 'Updated agent schedules settings')} slug={slug} />
    </SettingsSection>
  );
}
