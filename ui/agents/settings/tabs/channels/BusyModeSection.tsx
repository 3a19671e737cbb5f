import { readBusyMode, type BusyMode } from '../../../../conversations/store/agentRecord';
import { useChatStore } from '../../../../conversations/store/useChatStore';
import { SaveStatus, SelectField, SettingsSection, useDocSetting, useSharedStatus, WithConfigDoc, type AgentConfigDocHandle } from '../../kit';

type Channel = 'desktop' | 'telegram' | 'whatsapp';

const CHANNELS: ReadonlyArray<{ channel: Channel; label: string }> = [
  { channel: 'desktop', label: 'Desktop' },
  { channel: 'telegram', label: 'Telegram' },
  { channel: 'whatsapp', label: 'WhatsApp' },
];

const MODES: ReadonlyArray<{ value: BusyMode; label: string }> = [
  { value: 'steer', label: 'Read at the next step (recommended)' },
  { value: 'interrupt', label: 'Stop the current step and read it now' },
  { value: 'queue', label: 'Wait and answer next' },
];

/** The composer reads the desktop busy mode from the roster, so a choice shows there at once. */
function showDesktopMode(slug: string, mode: BusyMode) {
  const { fetchedAgents, setFetchedAgents } = useChatStore.getState();
  setFetchedAgents(fetchedAgents.map((agent) => (agent.slug === slug && agent.configLoaded ? { ...agent, busyModeDesktop: mode } : agent)));
}

function BusyModes({ slug, config }: { slug: string; config: AgentConfigDocHandle }) {
  const settings = {
    desktop: useDocSetting(config, ['busy_mode', 'desktop'], readBusyMode),
    telegram: useDocSetting(config, ['busy_mode', 'telegram'], readBusyMode),
    whatsapp: useDocSetting(config, ['busy_mode', 'whatsapp'], readBusyMode),
  };
  const status = useSharedStatus(settings);

  async function choose(channel: Channel, mode: BusyMode) {
    status.touch(channel);
    const before = settings[channel].stored;
    if (channel === 'desktop') showDesktopMode(slug, mode);
    const ok = await settings[channel].set(mode, `Messages sent while the agent is working: ${channel} ${mode}`);
    if (!ok && channel === 'desktop') showDesktopMode(slug, before);
  }

  return (
    <>
      <div className="busy-mode-grid">
        {CHANNELS.map(({ channel, label }) => (
          <SelectField
            key={channel}
            label={label}
            setting={settings[channel]}
            options={MODES}
            onChoose={(mode) => void choose(channel, readBusyMode(mode))}
            slug={slug}
            disabled={status.saving}
            status={false}
          />
        ))}
      </div>
      <SaveStatus state={status.state} slug={slug} />
    </>
  );
}

export function BusyModeSection({ slug, config }: { slug: string; config: AgentConfigDocHandle }) {
  return (
    <SettingsSection heading="Messages sent while the agent is working">
      <WithConfigDoc config={config} failure={(error) => `Couldn’t load this setting: ${error}`}>
        {() => <BusyModes slug={slug} config={config} />}
      </WithConfigDoc>
    </SettingsSection>
  );
}
