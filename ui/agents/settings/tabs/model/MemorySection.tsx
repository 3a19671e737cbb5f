import { readFlag, SaveStatus, SettingsSection, SwitchRow, useDocSetting, type AgentConfigDocHandle } from '../../kit';

const SWITCHES = [
  {
    path: ['lcm', 'evidence_enabled'],
    fallback: true,
    label: 'Remember what its tools found',
    hint: 'Keeps what its tools returned with each reply, secrets removed, so it can check its work later.',
  },
  {
    path: ['continuity', 'enabled'],
    fallback: true,
    label: 'Bring context from your other chats',
    hint: 'Each of your chats (desktop, Telegram, WhatsApp) gets a short digest of what you said in the others.',
  },
  {
    path: ['workspace', 'autocommit'],
    fallback: false,
    label: 'Keep a history of file changes',
    hint: 'Saves a snapshot of its workspace after every reply and scheduled job, so changes can be undone.',
  },
] as const;

function MemorySwitch({ slug, config, entry }: { slug: string; config: AgentConfigDocHandle; entry: (typeof SWITCHES)[number] }) {
  const setting = useDocSetting(config, entry.path, (raw) => readFlag(raw, entry.fallback));
  return (
    <div className="settings-setting">
      <SwitchRow
        label={entry.label}
        hint={entry.hint}
        checked={setting.value}
        disabled={setting.saving}
        onChange={(on) => void setting.set(on, `${on ? 'Turn on' : 'Turn off'}: ${entry.label}`)}
      />
      <SaveStatus state={setting} slug={slug} />
    </div>
  );
}

export function MemorySection({ slug, config }: { slug: string; config: AgentConfigDocHandle }) {
  return (
    <SettingsSection heading="Memory">
      {SWITCHES.map((entry) => (
        <MemorySwitch key={entry.path.join('.')} slug={slug} config={config} entry={entry} />
      ))}
    </SettingsSection>
  );
}
