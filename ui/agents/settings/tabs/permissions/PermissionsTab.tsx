import type { TabBodyProps } from '../../frame/types';
import { useAgentConfigDoc } from '../../kit';
import { usePermissionMode } from '../../../permissions/usePermissionMode';
import { ApprovalHistory } from './ApprovalHistory';
import { InterAgentSection } from './InterAgentSection';
import { PostureSection } from './PostureSection';
import { TeamSection } from './TeamSection';
import { ToolRulesSection } from './ToolRulesSection';
import '../../../permissions/permissions.css';

/** What the agent may do without asking, what it was asked, who sees everything, and whom it may talk to. */
export function PermissionsTab({ slug }: TabBodyProps) {
  const permission = usePermissionMode(slug, { refresh: true });
  const config = useAgentConfigDoc(slug);
  if (permission.notFound) return <p className="settings-error">No agent named '{slug}'.</p>;
  if (permission.mode === undefined && !permission.loadError) return <p className="settings-note">Loading…</p>;
  return (
    <div className="settings-stack permissions-tab">
      {permission.loadError && <p className="settings-error settings-notice">{permission.loadError}</p>}
      <PostureSection slug={slug} permission={permission} />
      <ApprovalHistory slug={slug} />
      <TeamSection slug={slug} config={config} />
      <InterAgentSection slug={slug} config={config} />
      <ToolRulesSection slug={slug} config={config} />
    </div>
  );
}
