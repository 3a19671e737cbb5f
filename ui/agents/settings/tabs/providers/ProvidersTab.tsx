import { useIsHosted } from '../../../../foundation/frame/deploymentStore';
import { ChatGptAccountPanel, GeminiSubscriptionPanel } from '../../../runtime/AccountPanels';

/** The runtimes' own accounts: ChatGPT everywhere, the Gemini subscription on this computer only. */
export function ProvidersTab() {
  const hosted = useIsHosted();
  return (
    <div className="settings-stack">
      <ChatGptAccountPanel />
      {!hosted && <GeminiSubscriptionPanel />}
    </div>
  );
}
