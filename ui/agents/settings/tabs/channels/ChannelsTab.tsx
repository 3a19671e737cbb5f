import type { TabBodyProps } from '../../frame/types';
import { useAgentConfigDoc, useAgentSecretKeys } from '../../kit';
import { BusyModeSection } from './BusyModeSection';
import { ProgressNotesSection } from './ProgressNotesSection';
import { TelegramSection } from './TelegramSection';
import { VoiceSection } from './VoiceSection';
import { WhatsAppSection } from './whatsapp/WhatsAppSection';

/** Where people reach the agent (Telegram, WhatsApp), how it answers while busy, and its voice. */
export function ChannelsTab({ slug }: TabBodyProps) {
  const config = useAgentConfigDoc(slug);
  const storedKeys = useAgentSecretKeys(slug);
  return (
    <div className="settings-stack channels-tab">
      <TelegramSection slug={slug} config={config} storedKeys={storedKeys} />
      <hr className="settings-divider" />
      <WhatsAppSection slug={slug} />
      <hr className="settings-divider" />
      <ProgressNotesSection slug={slug} config={config} />
      <hr className="settings-divider" />
      <BusyModeSection slug={slug} config={config} />
      <hr className="settings-divider" />
      <VoiceSection slug={slug} config={config} storedKeys={storedKeys} />
    </div>
  );
}
