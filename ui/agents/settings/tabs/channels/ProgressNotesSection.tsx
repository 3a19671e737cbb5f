import { readFlag, SaveStatus, SettingsSection, SwitchRow, useDocSetting, WithConfigDoc, type AgentConfigDocHandle } from '../../kit';

function ProgressSwitch({ slug, config }: { slug: string; config: AgentConfigDocHandle }) {
  const setting = useDocSetting(config, ['progress_updates', 'enabled'], (raw) => readFlag(raw, true));
  return (
    <div className="settings-setting">
      <SwitchRow
        label="Send short progress notes on long answers"
        hint="On Telegram and WhatsApp, a line now and then about what it’s doing, instead of only “typing…” until the answer. Quick answers arrive on their own."
        checked={setting.value}
        disabled={setting.saving}
        onChange={(on) => void setting.set(on, on ? 'Turn on progress notes' : 'Turn off progress notes')}
      />
      <SaveStatus state={setting} slug={slug} />
    </div>
  );
}

export function ProgressNotesSection({ slug, config }: { slug: string; config: AgentConfigDocHandle }) {
  return (
    <SettingsSection heading="Progress notes">
      <WithConfigDoc config={config} failure={(error) => `Couldn’t load this setting: ${error}`}>
        {() => <ProgressSwitch slug={slug} config={config} />}
      </WithConfigDoc>
    </SettingsSection>
  );
}
