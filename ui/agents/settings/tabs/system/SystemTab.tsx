import { useIsHosted } from '../../../../foundation/frame/deploymentStore';
import { SettingsSection } from '../../kit';
import { AboutSection } from './AboutSection';
import { AppearanceSection } from './AppearanceSection';
import { AppUpdatePanel } from './AppUpdatePanel';
import { ClaudeCodePanel } from './ClaudeCodePanel';
import './system.css';

/** "Appearance & updates": the theme, Quillmoor's and Claude Code's updates, and what this is. */
export function SystemTab() {
  const hosted = useIsHosted();
  return (
    <div className="settings-stack">
      <AppearanceSection />
      {!hosted && (
        <SettingsSection heading="Updates">
          <AppUpdatePanel />
          <ClaudeCodePanel />
        </SettingsSection>
      )}
      <AboutSection hosted={hosted} />
    </div>
  );
}
