import { useCallback } from 'react';
import { api } from '../../../../foundation/api';
import type { SecretEntry, WebSearchSettings } from '../../../../foundation/api/types';
import { errorText, isNotFoundError } from '../../../../foundation/client/errors';
import type { TabBodyProps } from '../../frame/types';
import { ErrorLine, readText, useAgentConfigDoc, useAgentSecretKeys, useLoaded, WithConfigDoc } from '../../kit';
import { BrowserSection } from './BrowserSection';
import { ApiCallsSection, ObsidianSection, SendingFilesSection } from './SmallToolSections';
import { WebAccessSection } from './WebAccessSection';
import '../../../permissions/permissions.css';

interface ToolsLoad {
  record: WebSearchSettings;
  agentSecrets: SecretEntry[];
  sharedSecrets: SecretEntry[];
}

/** What the agent can reach beyond the chat: the web, outside APIs, a browser, Obsidian, files. */
export function ToolsTab({ slug }: TabBodyProps) {
  const config = useAgentConfigDoc(slug);
  const storedKeys = useAgentSecretKeys(slug);
  const load = useCallback(async (): Promise<ToolsLoad> => {
    const list = (promise: Promise<{ secrets?: SecretEntry[] }>) => promise.then((answer) => answer.secrets ?? []).catch((): SecretEntry[] => []);
    const [record, agentSecrets, sharedSecrets] = await Promise.all([api.getWebSearch(slug), list(api.listAgentSecrets(slug)), list(api.listSecrets())]);
    return { record, agentSecrets, sharedSecrets };
  }, [slug]);
  const loaded = useLoaded(load, `tools:${slug}`);

  if (loaded.error && isNotFoundError(loaded.error)) return <p className="settings-error">No agent named '{slug}'.</p>;
  if (loaded.error) return <ErrorLine>{errorText(loaded.error)}</ErrorLine>;
  if (!loaded.value) return <p className="settings-note">Loading…</p>;
  const { record, agentSecrets, sharedSecrets } = loaded.value;
  return (
    <WithConfigDoc config={config}>
      {(doc) => (
        <div className="settings-stack tools-tab">
          <WebAccessSection
            slug={slug}
            engine={readText(doc.engine, 'claude') || 'claude'}
            record={record}
            agentSecrets={agentSecrets}
            sharedSecrets={sharedSecrets}
            reload={loaded.reload}
          />
          <ApiCallsSection slug={slug} config={config} />
          <BrowserSection slug={slug} config={config} />
          <ObsidianSection slug={slug} config={config} storedKeys={storedKeys} />
          <SendingFilesSection slug={slug} config={config} />
        </div>
      )}
    </WithConfigDoc>
  );
}
