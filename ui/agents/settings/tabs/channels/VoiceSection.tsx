import { useState } from 'react';
import {
  AGENT_SECRETS,
  AgentSecretField,
  onEnter,
  readFlag,
  readText,
  RestartOffer,
  SaveStatus,
  SettingsField,
  SettingsSection,
  SwitchRow,
  useDocSetting,
  useRestartOffer,
  useSharedStatus,
  WithConfigDoc,
  type AgentConfigDocHandle,
  type RestartOfferHandle,
  type StoredSecretKeys,
} from '../../kit';

interface VoiceProps {
  slug: string;
  config: AgentConfigDocHandle;
  storedKeys: StoredSecretKeys;
}

const EXAMPLE_VOICE_ID = '21m00Tcm4TlvDq8ikWAM';

function VoiceSettings({ slug, config, storedKeys, offer }: VoiceProps & { offer: RestartOfferHandle }) {
  const replies = useDocSetting(config, ['tts', 'enabled'], (raw) => readFlag(raw, false));
  const voiceId = useDocSetting(config, ['tts', 'voice_id'], (raw) => readText(raw, ''));
  const transcription = useDocSetting(config, ['stt', 'enabled'], (raw) => readFlag(raw, false));
  const repliesStatus = useSharedStatus({ replies, voiceId });
  const [voiceText, setVoiceText] = useState(voiceId.stored);
  const anyWrite = replies.saving || voiceId.saving || transcription.saving;
  const voiceChanged = voiceText.trim() !== voiceId.stored;

  function saveVoice() {
    if (!voiceChanged || anyWrite) return;
    const voice = voiceText.trim();
    repliesStatus.touch('voiceId');
    void voiceId.set(voice, voice ? 'Set the ElevenLabs voice' : 'Use the default ElevenLabs voice', { write: voice || undefined });
  }

  const keyField = (definition: typeof AGENT_SECRETS.elevenlabs | typeof AGENT_SECRETS.gemini, label: string, hint: string) => (
    <AgentSecretField
      slug={slug}
      definition={definition}
      label={label}
      hint={hint}
      config={config}
      storedKeys={storedKeys}
      onOutcome={offer.saved}
      disabled={anyWrite}
    />
  );

  return (
    <>
      <div className="settings-group" role="group" aria-label="Voice replies">
        <SwitchRow
          label="Reply with voice notes"
          hint="When the agent chooses to speak, you get a voice note on Telegram and a Play voice button in this app. Each voice reply uses ElevenLabs credits."
          checked={replies.value}
          disabled={replies.saving}
          onChange={(on) => {
            repliesStatus.touch('replies');
            void replies.set(on, on ? 'Turn on voice replies' : 'Turn off voice replies');
          }}
        />
        {keyField(AGENT_SECRETS.elevenlabs, 'ElevenLabs API key', 'From your ElevenLabs account. It’s kept in this agent’s secret store, not in tolve.yaml, and never shown again.')}
        <SettingsField label="Voice ID" hint="Leave empty for the built-in voice. Pick another in the ElevenLabs voice library and paste its id.">
          <input
            className="field-input field-input--id"
            spellCheck={false}
            autoComplete="off"
            placeholder={EXAMPLE_VOICE_ID}
            value={voiceText}
            disabled={anyWrite}
            onChange={(event) => setVoiceText(event.target.value)}
            onKeyDown={onEnter(saveVoice)}
          />
        </SettingsField>
        <button type="button" className="button button--small settings-inline-action" aria-label="Save voice" disabled={!voiceChanged || anyWrite} onClick={saveVoice}>
          Save
        </button>
        <SaveStatus state={repliesStatus.state} slug={slug} />
      </div>
      <div className="settings-group" role="group" aria-label="Voice transcription">
        <SwitchRow
          label="Understand voice notes"
          hint="Transcribes voice notes sent on Telegram or WhatsApp, and the mic button in this app, with Google Gemini."
          checked={transcription.value}
          disabled={transcription.saving}
          onChange={(on) => void transcription.set(on, on ? 'Turn on voice transcription' : 'Turn off voice transcription')}
        />
        {keyField(
          AGENT_SECRETS.gemini,
          'Gemini API key',
          'From Google AI Studio; the free tier is enough for casual use. It’s kept in this agent’s secret store, not in tolve.yaml, and never shown again.',
        )}
        <SaveStatus state={transcription} slug={slug} />
      </div>
    </>
  );
}

/** Spoken replies through ElevenLabs and voice notes understood through Gemini. */
export function VoiceSection(props: VoiceProps) {
  const offer = useRestartOffer();
  return (
    <SettingsSection heading="Voice messages" description="Spoken replies and voice notes. Changes apply on the agent’s next reply.">
      <WithConfigDoc config={props.config} failure={(error) => `Couldn’t load the voice settings: ${error}`}>
        {() => <VoiceSettings {...props} offer={offer} />}
      </WithConfigDoc>
      <RestartOffer offer={offer} slug={props.slug} />
    </SettingsSection>
  );
}
