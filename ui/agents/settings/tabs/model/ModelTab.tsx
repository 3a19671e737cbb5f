import { useDeploymentStore, useIsHosted } from '../../../../foundation/frame/deploymentStore';
import { useChatStore } from '../../../../conversations/store/useChatStore';
import { RuntimeModelSelect } from '../../../runtime/RuntimeModelSelect';
import type { TabBodyProps } from '../../frame/types';
import { SettingsSection, useAgentConfigDoc, WithConfigDoc, type AgentConfigDocHandle } from '../../kit';
import { ClaudeModelSettings } from './ClaudeModelSettings';
import { MemorySection } from './MemorySection';
import { modelBody } from './modelTabRules';
import { OpenRouterModelSettings } from './OpenRouterModelSettings';
import { PlanLimitSection } from './PlanLimitSection';
import { RuntimeSection } from './RuntimeSection';
import { SpendingCapSection } from './SpendingCapSection';

function ModelSection({ slug, config, body }: { slug: string; config: AgentConfigDocHandle; body: ReturnType<typeof modelBody> }) {
  return (
    <SettingsSection heading="Model" description="Applies from the next reply.">
      {body === 'claude' && <ClaudeModelSettings slug={slug} config={config} />}
      {body === 'openrouter' && <OpenRouterModelSettings slug={slug} config={config} />}
      {(body === 'codex' || body === 'gemini') && (
        <>
          <RuntimeModelSelect key={`${body}:model`} slug={slug} field="model" />
          <RuntimeModelSelect key={`${body}:effort`} slug={slug} field="effort" />
          <p className="settings-hint">The choices come from your connected account.</p>
        </>
      )}
    </SettingsSection>
  );
}

/** Which model the agent uses, how hard it thinks, what it may spend and what it remembers. */
export function ModelTab({ slug }: TabBodyProps) {
  const config = useAgentConfigDoc(slug);
  const storeEngine = useChatStore((s) => s.agentEngine[slug]);
  const authMode = useDeploymentStore((s) => s.authMode);
  const hosted = useIsHosted();
  return (
    <WithConfigDoc config={config}>
      {(doc) => {
        const body = modelBody(storeEngine, doc.engine, authMode);
        const onClaude = body === 'claude' || body === 'openrouter';
        return (
          <div className="settings-stack">
            <RuntimeSection slug={slug} config={config} />
            <ModelSection slug={slug} config={config} body={body} />
            {onClaude && authMode !== 'openrouter' && authMode !== 'api_key' && !hosted && <PlanLimitSection slug={slug} config={config} />}
            {onClaude && authMode !== 'openrouter' && <SpendingCapSection slug={slug} config={config} />}
            <MemorySection slug={slug} config={config} />
          </div>
        );
      }}
    </WithConfigDoc>
  );
}
