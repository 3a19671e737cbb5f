import type { WhatsAppRecord } from '../../../../../foundation/api/types';
import { useCopy } from '../../../../../conversations/chat/markdown/CodeBlock';
import { launchCommand } from './whatsappRules';

const DEDICATED_NUMBER =
  'Scan the QR it prints from a dedicated WhatsApp account — not your personal number. Baileys is an unofficial client and the scanning number can be banned.';

/** How to start the sidecar by hand when the application does not run it. */
export function LaunchCard({ record }: { record: WhatsAppRecord }) {
  const [copyState, copy] = useCopy();
  const { command, portMissing, pathMissing } = launchCommand(record);
  return (
    <div className="sidecar-card">
      <div className="sidecar-card-head">
        <p className="sidecar-card-title">Launch the sidecar</p>
        <button type="button" className="button button--small button--quiet" onClick={() => copy(command)}>
          {copyState === 'copied' ? 'Copied' : copyState === 'failed' ? 'Copy failed' : 'Copy'}
        </button>
      </div>
      <pre className="sidecar-command" tabIndex={0} aria-label="Command that launches the sidecar">
        {command}
      </pre>
      {portMissing && (
        <p className="settings-warning">
          sidecar_url has no usable port, so TOLVE_SIDECAR_PORT above is a placeholder, not a real value — fix sidecar_url before running this
          command, or the sidecar will start on the wrong port and the agent will silently fail to reach it.
        </p>
      )}
      {pathMissing && (
        <p className="settings-hint">
          Running it yourself needs a source checkout — point the cd line at your clone of the repo. (The app-managed sidecar ships inside the
          app; this manual path doesn’t use it.)
        </p>
      )}
      <p className="settings-hint">{DEDICATED_NUMBER}</p>
    </div>
  );
}
