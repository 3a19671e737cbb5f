import { useState } from 'react';
import { logOutOfCloud } from '../../../../foundation/client/gateway';
import { useDeploymentStore, useIsHosted } from '../../../../foundation/frame/deploymentStore';
import { ChatGptAccountPanel, GeminiSubscriptionPanel } from '../../../runtime/AccountPanels';
import { CloudClaudeAccount } from '../../../runtime/CloudClaudeAccount';
import { OpenRouterAccount } from '../../../runtime/OpenRouterAccount';
import type { TabBodyProps } from '../../frame/types';
import { SettingsSection } from '../../kit';
import { AnthropicKeyBlock } from './AnthropicKeyBlock';
import { ClaudeAccountSection, PreviousClaudeAccount } from './ClaudeAccountSections';
import { ConnectionStatusCard } from './ConnectionStatusCard';
import { connectionStatus } from './connectionStatus';
import { UsagePanel } from './UsagePanel';
import './providers.css';
import './usage.css';

/**
 * "AI providers": how this installation reaches its models. The connection's state on top, then
 * the Claude account (or the hosted workspace's billing), the Anthropic key, the ChatGPT and
 * Gemini accounts, and OpenRouter.
 */
export function ProvidersTab({ frame }: TabBodyProps) {
  const hosted = useIsHosted();
  const authMode = useDeploymentStore((state) => state.authMode);
  const cloudLogin = useDeploymentStore((state) => state.cloudClaudeLogin);
  const engines = useDeploymentStore((state) => state.engines);
  const openrouter = authMode === 'openrouter';
  // Where OpenRouter stands is settled when the tab opens, so switching from its own panel does
  // not move the panel (and what it just said) out from under the user.
  const [openrouterFirst] = useState(openrouter);
  const status = connectionStatus({
    connected: frame.connected,
    signedOut: frame.authSignedOut,
    message: frame.authMessage,
    hosted,
    authMode,
    engines,
  });

  return (
    <div className="settings-stack providers-tab">
      <ConnectionStatusCard status={status} />
      {!hosted && <p className="settings-note">Quillmoor connects to its background service on your computer when it starts.</p>}
      {openrouterFirst && <OpenRouterAccount />}
      {hosted ? (
        <>
          {cloudLogin && <CloudClaudeAccount />}
          <AnthropicKeyBlock hosted />
        </>
      ) : (
        <>
          {openrouter ? (
            <PreviousClaudeAccount />
          ) : (
            <ClaudeAccountSection signedOut={frame.authSignedOut} signingIn={frame.signingIn} onClaudeLogin={frame.onClaudeLogin} />
          )}
          <AnthropicKeyBlock />
        </>
      )}
      <ChatGptAccountPanel />
      {!hosted && <GeminiSubscriptionPanel />}
      {!openrouterFirst && <OpenRouterAccount />}
      <UsagePanel />
      {hosted && <CloudLogOut />}
    </div>
  );
}

function CloudLogOut() {
  const [leaving, setLeaving] = useState(false);
  return (
    <SettingsSection heading="Quillmoor Cloud" description="Log out of Quillmoor Cloud in this browser.">
      <div className="account-actions">
        <button
          type="button"
          className="button button--quiet"
          disabled={leaving}
          onClick={() => {
            setLeaving(true);
            void logOutOfCloud();
          }}
        >
          {leaving ? 'Logging out…' : 'Log out'}
        </button>
      </div>
    </SettingsSection>
  );
}
