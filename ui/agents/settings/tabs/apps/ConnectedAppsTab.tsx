import type { TabBodyProps } from '../../frame/types';
import { useAgentConfigDoc, WithConfigDoc } from '../../kit';
import { GoogleSection } from './GoogleSection';
import { TeamsSection } from './TeamsSection';
import './apps.css';

/** The outside accounts this agent may use; each connection belongs to this agent only. */
export function ConnectedAppsTab({ slug }: TabBodyProps) {
  const config = useAgentConfigDoc(slug);
  return (
    <div className="settings-stack apps-tab">
      <p className="settings-note">Connect outside accounts to this agent. Each connection belongs to this agent only.</p>
      <WithConfigDoc config={config}>{() => <GoogleSection key={`google:${slug}`} slug={slug} config={config} />}</WithConfigDoc>
      <TeamsSection key={`teams:${slug}`} slug={slug} />
    </div>
  );
}
