import { useIsHosted } from '../../../../foundation/frame/deploymentStore';
import {
  AGENT_SECRETS,
  AgentSecretField,
  Collapsible,
  FormSave,
  getConfigPath,
  SaveStatus,
  setConfigPath,
  SettingsField,
  SettingsSection,
  SwitchRow,
  useDocSetting,
  useFormFields,
  useFormRun,
  type AgentConfigDocHandle,
  type StoredSecretKeys,
} from '../../kit';
import { OBSIDIAN_HOST, OBSIDIAN_PORT, obsidianConnection } from './toolsRules';

interface SectionProps {
  slug: string;
  config: AgentConfigDocHandle;
}

/** Calling outside APIs with keys the user stored. */
export function ApiCallsSection({ slug, config }: SectionProps) {
  const setting = useDocSetting(config, ['authenticated_request', 'enabled'], (raw) => raw === true);
  return (
    <SettingsSection
      heading="API calls with your keys"
      description="Let this agent call external APIs using the API keys you’ve stored. It uses each key by name and never sees the value. Reading data runs right away. Sending or changing data asks you to allow or deny it first."
    >
      <SwitchRow
        label="Enable authenticated requests"
        hint="Lets the agent call external APIs. Add the keys under API keys."
        checked={setting.value}
        disabled={setting.saving}
        onChange={(on) => void setting.set(on, 'Update authenticated requests settings')}
      />
      <SaveStatus state={setting} slug={slug} />
    </SettingsSection>
  );
}

function ObsidianConnection({ slug, config }: SectionProps) {
  const doc = config.doc;
  const storedHost = getConfigPath(doc, ['obsidian', 'host']);
  const storedPort = getConfigPath(doc, ['obsidian', 'port']);
  const host = typeof storedHost === 'string' && storedHost ? storedHost : OBSIDIAN_HOST;
  const port = typeof storedPort === 'number' || (typeof storedPort === 'string' && storedPort) ? String(storedPort) : String(OBSIDIAN_PORT);
  const { fields, edit } = useFormFields(() => ({ host, port }));
  const form = useFormRun(config.save);
  function save() {
    const checked = obsidianConnection(fields.host, fields.port);
    if ('problem' in checked) return form.refuse(checked.problem);
    void form.run((current) => {
      let next = current;
      if (checked.host !== host) next = setConfigPath(next, ['obsidian', 'host'], checked.host === OBSIDIAN_HOST ? undefined : checked.host);
      if (String(checked.port) !== port) next = setConfigPath(next, ['obsidian', 'port'], checked.port === OBSIDIAN_PORT ? undefined : checked.port);
      return next;
    }, 'Update Obsidian connection');
  }
  return (
    <Collapsible summary="Advanced">
      <SettingsField label="Host" hint="Leave as is unless Obsidian runs on another address.">
        <input className="field-input field-input--short" value={fields.host} onChange={(event) => edit({ host: event.target.value })} />
      </SettingsField>
      <SettingsField label="Port" hint="The plugin’s HTTPS port, 27124 by default.">
        <input className="field-input field-input--short" inputMode="numeric" value={fields.port} onChange={(event) => edit({ port: event.target.value })} />
      </SettingsField>
      <FormSave form={form} onSave={save} slug={slug} label="Save connection" />
    </Collapsible>
  );
}

/** The Obsidian vault, reached through its Local REST API plugin. */
export function ObsidianSection({ slug, config, storedKeys }: SectionProps & { storedKeys: StoredSecretKeys }) {
  const hosted = useIsHosted();
  const setting = useDocSetting(config, ['obsidian', 'enabled'], (raw) => raw === true);
  if (hosted) return null;
  return (
    <SettingsSection heading="Obsidian" description="Lets this agent search and edit the notes in your Obsidian vault while Obsidian is open on this computer.">
      <SwitchRow label="Let it read and write your Obsidian vault" checked={setting.value} disabled={setting.saving} onChange={(on) => void setting.set(on, 'Update Obsidian setting')} />
      <SaveStatus state={setting} slug={slug} />
      <AgentSecretField
        slug={slug}
        definition={AGENT_SECRETS.obsidian}
        label="API key"
        hint="Copy it from the Local REST API community plugin in Obsidian (Settings, Community plugins). It’s kept in this agent’s secret store, not in tolve.yaml."
        config={config}
        storedKeys={storedKeys}
      />
      <ObsidianConnection key={slug} slug={slug} config={config} />
    </SettingsSection>
  );
}

/** Sending the user files from the agent's workspace. */
export function SendingFilesSection({ slug, config }: SectionProps) {
  const setting = useDocSetting(config, ['outbound_files', 'enabled'], (raw) => raw !== false);
  return (
    <SettingsSection heading="Sending files">
      <SwitchRow
        label="Let it send you files"
        hint="It can send you files from its workspace, such as a chart or a spreadsheet, in Telegram and WhatsApp chats."
        checked={setting.value}
        disabled={setting.saving}
        onChange={(on) => void setting.set(on, 'Update file sending')}
      />
      <SaveStatus state={setting} slug={slug} />
    </SettingsSection>
  );
}
