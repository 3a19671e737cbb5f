import { RadioCards, SaveStatus, SettingsSection, useDocSetting, type AgentConfigDocHandle } from '../../kit';

const MODES = [
  { value: 'off', label: 'Stop and tell me', hint: 'The reply ends with a note saying when the limit resets. Nothing is charged.' },
  { value: 'ask', label: 'Ask me first', hint: 'In the desktop chat you choose whether to go on with your API key. Scheduled jobs stop instead.' },
  { value: 'auto', label: 'Switch to my API key automatically', hint: 'Keeps going on your API key, billed per use, until the limit resets. A notice shows while it does.' },
] as const;

const HEADING = 'When your Claude plan limit runs out';

export function PlanLimitSection({ slug, config }: { slug: string; config: AgentConfigDocHandle }) {
  const mode = useDocSetting(config, ['claude', 'limit_fallback_mode'], (raw) => (MODES.some((m) => m.value === raw) ? (raw as string) : 'off'));
  return (
    <SettingsSection heading={HEADING} description="Paid replies need an Anthropic API key in AI providers.">
      <RadioCards
        legend={HEADING}
        value={mode.value}
        options={MODES}
        disabled={mode.saving}
        onChoose={(value) => void mode.set(value, 'Change plan-limit fallback')}
      />
      <SaveStatus state={mode} slug={slug} />
    </SettingsSection>
  );
}
