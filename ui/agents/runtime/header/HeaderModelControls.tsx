import { useDeploymentStore } from '../../../foundation/frame/deploymentStore';
import { useChatStore } from '../../../conversations/store/useChatStore';
import { RuntimeModelSelect } from '../RuntimeModelSelect';
import { isAccountRuntime } from '../runtimeModels';
import { HeaderEffortPicker } from './HeaderEffortPicker';
import { HeaderModelPicker } from './HeaderModelPicker';
import './header.css';

/** The chat header's model and effort: the account's choices for ChatGPT and Gemini, else Claude's. */
export function HeaderModelControls({ slug }: { slug: string }) {
  const engine = useChatStore((s) => s.agentEngine[slug]);
  const openrouter = useDeploymentStore((s) => s.authMode === 'openrouter');
  if (!slug) return null;
  if (isAccountRuntime(engine)) {
    return (
      <div className="header-model-controls">
        <RuntimeModelSelect key={`${slug}:${engine}:model`} slug={slug} field="model" compact />
        <RuntimeModelSelect key={`${slug}:${engine}:effort`} slug={slug} field="effort" compact />
      </div>
    );
  }
  return (
    <div className="header-model-controls">
      <HeaderModelPicker key={`${slug}:model`} slug={slug} />
      {!openrouter && <HeaderEffortPicker key={`${slug}:effort`} slug={slug} />}
    </div>
  );
}
