import { useIsHosted } from '../../../../foundation/frame/deploymentStore';
import { ChatGptAccountPanel, GeminiSubscriptionPanel } from '../../../runtime/AccountPanels';
import { UsagePanel } from './UsagePanel';
import './usage.css';

/** The runtimes' own accounts (ChatGPT everywhere, the Gemini subscription on this computer only) and today's spend. */
export function ProvidersTab() {
  const hosted = useIsHosted();
  return (
    <div className="settings-stack">
      <ChatGptAccountPanel />
      {!hosted && <GeminiSubscriptionPanel />}
      <UsagePanel />
    </div>
  );
}
