import { useCallback } from 'react';
import { useChatStore } from '../../conversations/store/useChatStore';
import { useUpdateFlow, type UpdateFlowHandle } from '../../foundation/update';
import type { UpdateFlow } from '../../foundation/update/flow';

/**
 * The page's update flow as one view uses it; busy agents are named as the user knows them: the
 * name given here, else the service's name, else the slug.
 */
export function useAppUpdateFlow(flow?: UpdateFlow): UpdateFlowHandle {
  const overrides = useChatStore((s) => s.agentOverrides);
  const roster = useChatStore((s) => s.fetchedAgents);
  const nameOf = useCallback(
    (slug: string) => overrides[slug]?.name || roster.find((agent) => agent.slug === slug)?.name || slug,
    [overrides, roster],
  );
  return useUpdateFlow(nameOf, flow);
}
