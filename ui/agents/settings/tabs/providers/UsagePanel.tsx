import { useChatStore } from '../../../../conversations/store/useChatStore';
import { api } from '../../../../foundation/api';
import { currentTimeZone, formatTokens } from '../../../../foundation/connection/helpers';
import { useDeploymentStore, useIsHosted } from '../../../../foundation/frame/deploymentStore';
import { SettingsSection, useLoaded } from '../../kit';
import {
  OPENROUTER_ACTIVITY_URL,
  showsOpenRouterLink,
  sumUsage,
  usageDescription,
  usageLines,
  usageTile,
  type AgentUsage,
  type UsageEnv,
} from './usageRules';

export type UsageService = Pick<typeof api, 'getUsage'>;

/** Today's usage of every agent; an agent whose figures cannot be fetched is left out. */
async function todaysUsage(service: UsageService, agents: ReadonlyArray<{ slug: string; status?: string }>): Promise<AgentUsage[]> {
  const tz = currentTimeZone();
  const answers = await Promise.all(
    agents.map((agent) =>
      service.getUsage(agent.slug, { tz }).then(
        (answer) => (answer?.today ? { today: answer.today, running: agent.status === 'running' } : null),
        () => null,
      ),
    ),
  );
  return answers.filter((entry): entry is AgentUsage => entry !== null);
}

/** "Usage & spend": what all agents cost today, at the bottom of AI providers. */
export function UsagePanel({ service = api }: { service?: UsageService }) {
  const agents = useChatStore((s) => s.fetchedAgents);
  const env: UsageEnv = { authMode: useDeploymentStore((s) => s.authMode), hosted: useIsHosted() };
  const slugs = agents.map((agent) => agent.slug).sort().join(' ');
  // Fetched again whenever the set of agents changes.
  const loaded = useLoaded(() => todaysUsage(service, useChatStore.getState().fetchedAgents), slugs);
  const sums = sumUsage(loaded.value ?? []);
  const tile = usageTile(sums, env);
  const loading = loaded.value === undefined && loaded.error === undefined;

  return (
    <SettingsSection
      heading="Usage & spend"
      description={usageDescription(env).map((part, index) => (
        <span key={index} className={part.tone ? `usage-tone is-${part.tone}` : undefined}>
          {part.text}
        </span>
      ))}
    >
      <div className="usage-tile" role="group" aria-label="Today (all agents)">
        <span className="usage-tile-label">Today (all agents){loading ? ' · loading…' : ''}</span>
        <span className="usage-tile-amount">
          {tile.amount} <span className={tile.metered ? 'usage-caption is-metered' : 'usage-caption'}>({tile.caption})</span>
        </span>
        <span className="usage-tile-tokens">{formatTokens(sums.total)} tokens</span>
      </div>
      {usageLines(sums).map((line) => (
        <p key={line.text} className={line.amber ? 'usage-line is-amber' : 'usage-line'}>
          {line.text}
        </p>
      ))}
      {showsOpenRouterLink(sums, env) && (
        <a className="usage-link" href={OPENROUTER_ACTIVITY_URL} target="_blank" rel="noreferrer">
          View actual OpenRouter charges
        </a>
      )}
    </SettingsSection>
  );
}
