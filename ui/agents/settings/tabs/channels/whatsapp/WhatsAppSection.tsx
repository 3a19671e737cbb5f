import { useId, useState } from 'react';
import { api } from '../../../../../foundation/api';
import { errorText } from '../../../../../foundation/client/errors';
import type { WhatsAppRecord } from '../../../../../foundation/api/types';
import { useCopy } from '../../../../../conversations/chat/markdown/CodeBlock';
import {
  ErrorLine,
  NO_RESTART,
  RestartOffer,
  SaveStatus,
  SettingsField,
  SettingsSection,
  useActionRun,
  useFormFields,
  useLoaded,
  useRestartOffer,
} from '../../../kit';
import { Credentials } from './Credentials';
import { GroupsEditor } from './GroupsEditor';
import { SendersEditor } from './SendersEditor';
import { SidecarCard } from './SidecarCard';
import { collecting, offeredTransports, TRANSPORTS, whatsAppFields, whatsAppSaveOutcome, type WhatsAppFields } from './whatsappRules';

function CallbackUrl({ url }: { url: string }) {
  const id = useId();
  const [copyState, copy] = useCopy();
  return (
    <div className="settings-field">
      <label htmlFor={id} className="settings-label">
        Callback URL — paste this into Meta’s webhook settings
      </label>
      <div className="settings-inline">
        <input id={id} className="field-input field-input--grow" readOnly value={url} onFocus={(event) => event.target.select()} />
        <button type="button" className="button button--small button--quiet" onClick={() => copy(url)}>
          {copyState === 'copied' ? 'Copied' : copyState === 'failed' ? 'Copy failed' : 'Copy'}
        </button>
      </div>
    </div>
  );
}

function TextField({ label, value, onChange, placeholder }: { label: string; value: string; onChange: (value: string) => void; placeholder?: string }) {
  return (
    <SettingsField label={label}>
      <input className="field-input" spellCheck={false} autoComplete="off" placeholder={placeholder} value={value} onChange={(event) => onChange(event.target.value)} />
    </SettingsField>
  );
}

function Checkbox({ label, checked, onChange, children }: { label: string; checked: boolean; onChange: (on: boolean) => void; children?: string }) {
  return (
    <label className="settings-checkbox">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span>
        <span className="settings-radio-label">{label}</span>
        {children && <span className="settings-hint">{children}</span>}
      </span>
    </label>
  );
}

function WhatsAppForm({ slug, initial }: { slug: string; initial: WhatsAppRecord }) {
  const [saved, setSaved] = useState(initial);
  const { fields, edit, setFields } = useFormFields<WhatsAppFields>(() => whatsAppFields(initial));
  const offer = useRestartOffer(initial.restart_required === true ? { ...NO_RESTART, shown: true, serial: 1 } : NO_RESTART);
  const saving = useActionRun();
  const offered = offeredTransports(saved);
  const sidecar = fields.transport === 'sidecar';
  const collect = (needs: boolean) => collecting(saved, fields, offer.marks.shown, needs);

  async function save() {
    const answer = await saving.run(() => api.setWhatsApp(slug, { ...fields }));
    if (!answer) return;
    setSaved(answer);
    setFields(whatsAppFields(answer));
    const { outcome, settled } = whatsAppSaveOutcome(answer);
    offer.saved(outcome);
    if (settled) offer.settled();
  }

  async function restarted() {
    // The record says again whether anything still waits for a restart.
    try {
      setSaved(await api.getWhatsApp(slug));
    } catch (failure) {
      console.error('[WhatsAppSection] could not read the record after the restart', errorText(failure));
    }
  }

  return (
    <>
      <Checkbox label="Enable WhatsApp" checked={fields.enabled} onChange={(enabled) => edit({ enabled })} />
      <fieldset className="settings-radios">
        <legend className="settings-label">Transport</legend>
        {offered.map((transport) => (
          <label key={transport} className={`settings-radio-card${fields.transport === transport ? ' is-on' : ''}`}>
            <input type="radio" name={`whatsapp-transport-${slug}`} checked={fields.transport === transport} onChange={() => edit({ transport })} />
            <span className="settings-radio-text">
              <span className="settings-radio-label">{TRANSPORTS[transport].label}</span>
              <span className="settings-hint">{TRANSPORTS[transport].hint}</span>
            </span>
          </label>
        ))}
      </fieldset>
      {!sidecar && (
        <>
          {typeof saved.callback_url === 'string' && saved.callback_url && <CallbackUrl url={saved.callback_url} />}
          <TextField label="Phone number ID" value={fields.phone_number_id} onChange={(phone_number_id) => edit({ phone_number_id })} />
          <TextField label="Verify token" value={fields.verify_token} onChange={(verify_token) => edit({ verify_token })} />
        </>
      )}
      {sidecar && (
        <>
          <TextField label="Sidecar URL" placeholder="http://127.0.0.1:8790" value={fields.sidecar_url} onChange={(sidecar_url) => edit({ sidecar_url })} />
          <Checkbox label="Capture into the CRM" checked={fields.crm_capture} onChange={(crm_capture) => edit({ crm_capture })}>
            Every message to this number goes to your CRM, including what you answer from the phone. The agent never replies here.
          </Checkbox>
        </>
      )}
      {!(sidecar && fields.crm_capture) && (
        <>
          <p className="settings-note">
            First-time setup takes two restarts: save and restart to bring the channel up, text the bot so its number appears below, then add it,
            save, and restart again.
          </p>
          <SendersEditor slug={slug} senders={fields.paired_senders} onChange={(paired_senders) => edit({ paired_senders })} collect={collect(true)} />
        </>
      )}
      {sidecar && !fields.crm_capture && (
        <GroupsEditor
          slug={slug}
          groups={fields.groups}
          listenOnly={fields.listen_only_groups}
          onChange={(groups, listen_only_groups) => edit({ groups, listen_only_groups })}
          collect={collect(saved.transport === 'sidecar')}
        />
      )}
      <Credentials slug={slug} transport={fields.transport} managed={saved.sidecar_managed !== false} onOutcome={offer.saved} />
      {sidecar && <SidecarCard slug={slug} record={saved} />}
      <div className="form-save">
        <button type="button" className="button" disabled={saving.saving || offer.restarting} onClick={() => void save()}>
          {saving.saving ? 'Saving…' : 'Save'}
        </button>
        <SaveStatus state={saving} />
      </div>
      <RestartOffer offer={offer} slug={slug} disabled={saving.saving} onRestarted={() => void restarted()} />
    </>
  );
}

/** WhatsApp through Meta's Cloud API or a local sidecar that links a phone as a device. */
export function WhatsAppSection({ slug }: { slug: string }) {
  const loaded = useLoaded(() => api.getWhatsApp(slug), slug);
  return (
    <SettingsSection heading="WhatsApp" className="whatsapp-section">
      {loaded.error !== undefined ? (
        <div className="settings-inline">
          <ErrorLine>{errorText(loaded.error) || 'Couldn’t load the WhatsApp settings.'}</ErrorLine>
          <button type="button" className="button button--small button--quiet" onClick={() => void loaded.reload()}>
            Retry
          </button>
        </div>
      ) : loaded.value === undefined ? (
        <p className="settings-note">Loading…</p>
      ) : (
        <WhatsAppForm key={slug} slug={slug} initial={loaded.value} />
      )}
    </SettingsSection>
  );
}
