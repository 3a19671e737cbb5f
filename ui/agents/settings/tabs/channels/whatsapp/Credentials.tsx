import { api } from '../../../../../foundation/api';
import type { AgentReloadAnswer, SecretEntry } from '../../../../../foundation/api/types';
import { saveOutcome, SECRET_MASK, SecretInput, useLoaded, type SaveOutcome } from '../../../kit';
import type { Transport } from './whatsappRules';

const KEYS: Record<Transport, ReadonlyArray<{ key: string; label: string; hint: string }>> = {
  cloud: [
    { key: 'WHATSAPP_ACCESS_TOKEN', label: 'Access token', hint: 'From Meta App Dashboard → WhatsApp → API Setup' },
    { key: 'WHATSAPP_APP_SECRET', label: 'App secret', hint: 'App Settings → Basic. Without it the webhook always 403s.' },
  ],
  sidecar: [
    { key: 'WHATSAPP_SIDECAR_SECRET', label: 'Shared secret', hint: 'Any random string; the sidecar gets the same value as TOLVE_SIDECAR_SECRET.' },
  ],
};

const SHARED_HINT = ' This value is set globally, not for this agent — Delete is unavailable here because it would have no effect. Use Replace to set an agent-only override.';

export type CredentialService = Pick<typeof api, 'listAgentSecrets' | 'setAgentSecret' | 'deleteAgentSecret'>;

export interface CredentialsProps {
  slug: string;
  transport: Transport;
  /** The application runs the sidecar and wires its secret itself. */
  managed: boolean;
  /** Told what a saved or deleted key did to the running agent. */
  onOutcome: (outcome: SaveOutcome) => void;
  service?: CredentialService;
}

/** The keys the chosen transport needs, kept for this agent only. */
export function Credentials({ slug, transport, managed, onOutcome, service = api }: CredentialsProps) {
  const secrets = useLoaded(async () => (await service.listAgentSecrets(slug)).secrets ?? [], slug);

  if (transport !== 'cloud' && managed) {
    return <p className="settings-note">Shared secret: managed automatically — generated and wired to both sides when the sidecar launches.</p>;
  }

  const rows = new Map<string, SecretEntry>((secrets.value ?? []).map((row) => [row.key, row]));
  const keys = KEYS[transport];
  const anyShared = keys.some(({ key }) => rows.get(key)?.fallback === true);

  /** Every change reads the list again, whether it worked or not. */
  const change = async (work: () => Promise<AgentReloadAnswer>) => {
    try {
      onOutcome(saveOutcome(await work()));
    } finally {
      await secrets.reload();
    }
  };

  return (
    <div className="settings-setting">
      <p className="settings-label">Credentials</p>
      {keys.map(({ key, label, hint }) => {
        const row = rows.get(key);
        const shared = row?.fallback === true;
        return (
          <SecretInput
            key={key}
            label={label}
            noun={label.toLowerCase()}
            hint={shared ? hint + SHARED_HINT : hint}
            isSet={row?.set === true}
            setText={`${SECRET_MASK} ${shared ? '(set globally)' : '(set)'}`}
            setWarning={shared}
            markUnset={false}
            saveLabel="Save secret"
            removeLabel={shared ? null : 'Delete'}
            onSave={(value) => change(() => service.setAgentSecret(slug, key, value))}
            onRemove={() => change(() => service.deleteAgentSecret(slug, key))}
            disabled={secrets.value === undefined && secrets.error === undefined}
          />
        );
      })}
      <p className="settings-hint">
        Values you save here are stored for this agent only and won’t appear under API keys, which lists app-level keys.
        {anyShared && ' A key marked “set globally” above is currently using a value from API keys, not one saved here.'}
      </p>
    </div>
  );
}
