import { useState } from 'react';
import type { AgentConfigDoc } from '../../../../foundation/api/types';
import {
  AGENT_SECRETS,
  AgentSecretField,
  FormSave,
  getConfigPath,
  RestartOffer,
  secretPlace,
  SettingsField,
  SettingsSection,
  SwitchRow,
  useFormFields,
  useFormRun,
  useRestartOffer,
  WithConfigDoc,
  type AgentConfigDocHandle,
  type ConfigChange,
  type StoredSecretKeys,
} from '../../kit';
import { IdListField } from './IdListField';
import {
  addDraft,
  addTypedIds,
  homeChatProblem,
  readTelegram,
  telegramChange,
  telegramFields,
  type IdListName,
  type TelegramFields,
} from './telegramRules';

const ID_FIELDS: ReadonlyArray<{ list: IdListName; label: string; placeholder: string; hint: string; chips: string }> = [
  {
    list: 'users',
    label: 'People who can message it',
    placeholder: '123456789',
    hint: 'Message @userinfobot on Telegram to see your user id.',
    chips: 'Allowed people',
  },
  {
    list: 'groups',
    label: 'Groups it answers in',
    placeholder: '-1001234567890',
    hint: 'Add the bot to the group first. Group ids are usually negative. A group or person it turned away is listed with its id under Turned away, below the agent’s conversations.',
    chips: 'Allowed groups',
  },
  {
    list: 'listenOnly',
    label: 'Groups it only listens to',
    placeholder: '-1001234567890',
    hint: 'It reads these groups and never writes there: no replies, no typing, no error notices, no command answers. Adding a group here also adds it to Groups it answers in; removing it here leaves it there.',
    chips: 'Listen-only groups',
  },
];

const TOKEN_HINT = 'From @BotFather on Telegram. It’s kept in this agent’s secret store, not in tolve.yaml, and never shown again.';
const TOKEN_OUTSIDE_HINT =
  'From @BotFather on Telegram. Telegram is on but no token is saved here, so a token set outside Quillmoor (TOLVE_TELEGRAM_TOKEN in the agent’s .env file) is used if there is one.';

interface FormProps {
  slug: string;
  doc: AgentConfigDoc;
  config: AgentConfigDocHandle;
  storedKeys: StoredSecretKeys;
}

function TelegramForm({ slug, doc, config, storedKeys }: FormProps) {
  const [saved, setSaved] = useState(() => readTelegram(doc));
  const { fields, edit, setFields } = useFormFields<TelegramFields>(() => telegramFields(saved));
  const offer = useRestartOffer();
  const form = useFormRun(async (change: ConfigChange, description: string) => {
    const outcome = await config.save(change, description);
    offer.saved(outcome);
    return outcome;
  });
  const busy = form.saving || offer.restarting;

  const token = secretPlace(doc, AGENT_SECRETS.telegram, storedKeys.keys);
  const tokenHint = getConfigPath(doc, ['telegram']) !== undefined && !token.set && fields.enabled ? TOKEN_OUTSIDE_HINT : TOKEN_HINT;

  function setDraft(list: IdListName, text: string) {
    setFields((f) => ({ ...f, drafts: { ...f.drafts, [list]: text }, errors: { ...f.errors, [list]: '' } }));
  }

  async function save() {
    const typed = addTypedIds(fields);
    setFields(typed.fields);
    if (!typed.ok) {
      form.refuse('Some ids above can’t be added. Correct them, then save again.');
      return;
    }
    const written: { doc?: AgentConfigDoc } = {};
    const change = telegramChange(saved, typed.fields);
    const ok = await form.submit(
      homeChatProblem(typed.fields.mainChat, saved.mainChat),
      (current) => (written.doc = change(current)),
      'Update Telegram settings',
    );
    if (ok && written.doc) {
      const settings = readTelegram(written.doc);
      setSaved(settings);
      setFields(telegramFields(settings));
    }
  }

  return (
    <>
      <SwitchRow
        label="Turn on Telegram"
        hint="Off keeps the token and lists below but doesn’t start the bot."
        checked={fields.enabled}
        onChange={(enabled) => edit({ enabled })}
      />
      <AgentSecretField
        slug={slug}
        definition={AGENT_SECRETS.telegram}
        label="Bot token"
        hint={tokenHint}
        config={config}
        storedKeys={storedKeys}
        onOutcome={offer.saved}
        disabled={busy}
      />
      {ID_FIELDS.map(({ list, label, placeholder, hint, chips }) => (
        <IdListField
          key={list}
          label={label}
          placeholder={placeholder}
          hint={hint}
          chipsLabel={chips}
          ids={fields[list]}
          draft={fields.drafts[list]}
          error={fields.errors[list]}
          onDraft={(text) => setDraft(list, text)}
          onAdd={() => setFields((f) => addDraft(f, list))}
          onRemove={(id) => setFields((f) => ({ ...f, [list]: f[list].filter((entry) => entry !== id) }))}
        />
      ))}
      <SettingsField label="Home chat" hint="Where scheduled messages and the Working card go. Usually your own chat with the bot, which has the same id as your user id.">
        <input
          className="field-input field-input--id"
          inputMode="numeric"
          spellCheck={false}
          autoComplete="off"
          placeholder="123456789"
          value={fields.mainChat}
          onChange={(event) => edit({ mainChat: event.target.value })}
        />
      </SettingsField>
      <SwitchRow label="Show which tools it’s using" hint="Only in a chat where you’ve turned on /verbose." checked={fields.narrate} onChange={(narrate) => edit({ narrate })} />
      <SwitchRow
        label="Show a “Working” card for turns started elsewhere"
        hint="A silent card in the home chat while it works on something that didn’t start in Telegram, like a scheduled job or a desktop chat. Needs a home chat."
        checked={fields.presence}
        onChange={(presence) => edit({ presence })}
      />
      <FormSave form={form} onSave={() => void save()} label={form.saving ? 'Saving…' : 'Save changes'} disabled={offer.restarting} />
      <RestartOffer offer={offer} slug={slug} disabled={form.saving} />
    </>
  );
}

/** Talking to the agent through a Telegram bot: the switch, the token, who may reach it and the home chat. */
export function TelegramSection({ slug, config, storedKeys }: { slug: string; config: AgentConfigDocHandle; storedKeys: StoredSecretKeys }) {
  return (
    <SettingsSection
      heading="Telegram"
      description="Talk to this agent through a Telegram bot you create with @BotFather. Changes to the switch, the token or the home chat apply after a restart; who can reach it applies right away."
    >
      <WithConfigDoc config={config} failure={(error) => `Couldn’t load the Telegram settings: ${error}`}>
        {(doc) => <TelegramForm slug={slug} doc={doc} config={config} storedKeys={storedKeys} />}
      </WithConfigDoc>
    </SettingsSection>
  );
}
