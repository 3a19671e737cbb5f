import { useId } from 'react';
import { SaveStatus, SettingsSection, useDocSetting, type AgentConfigDocHandle } from '../../kit';

const MODES = [
  { value: 'off', label: 'Stop and tell me', hint: 'The reply ends with a note saying when the limit resets. Nothing is charged.' },
  { value: 'ask', label: 'Ask me first', hint: 'In the desktop chat you choose whether to go on with your API key. Scheduled jobs stop instead.' },
  { value: 'auto', label: 'Switch to my API key automatically', hint: 'Keeps going on your API key, billed per use, until the limit resets. A notice shows while it does.' },
] as const;

const HEADING = 'When your Claude plan limit runs out';

export function PlanLimitSection({ slug, config }: { slug: string; config: AgentConfigDocHandle }) {
  const mode = useDocSetting(config, ['claude', 'limit_fallback_mode'], (raw) => (MODES.some((m) => m.value === raw) ? (raw as string) : 'off'));
  const name = useId();
  return (
    <SettingsSection heading={HEADING} description="Paid replies need an Anthropic API key in AI providers.">
      <fieldset className="settings-radios" disabled={mode.saving}>
        <legend className="visually-hidden">{HEADING}</legend>
        {MODES.map((option) => (
          <label key={option.value} className={`settings-radio-card${mode.value === option.value ? ' is-on' : ''}`}>
            <input
              type="radio"
              name={name}
              value={option.value}
              checked={mode.value === option.value}
              onChange={() => option.value !== mode.value && void mode.set(option.value, 'Change plan-limit fallback')}
            />
            <span className="settings-radio-text">
              <span className="settings-radio-label">{option.label}</span>
              <span className="settings-hint">{option.hint}</span>
            </span>
          </label>
        ))}
      </fieldset>
      <SaveStatus state={mode} slug={slug} />
    </SettingsSection>
  );
}
