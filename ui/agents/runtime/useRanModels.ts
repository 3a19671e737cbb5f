import { useEffect } from 'react';
import { api } from '../../foundation/api';
import { useChatStore } from '../../conversations/store/useChatStore';

const NONE: readonly string[] = [];

/**
 * The models an agent has run, from the store; when enabled, the service's list is fetched once
 * per slug and merged in. A failure leaves the store as it is.
 */
export function useRanModels(slug: string, enabled: boolean, service: Pick<typeof api, 'getRanModels'> = api): readonly string[] {
  const ran = useChatStore((s) => s.agentRanModels[slug] ?? NONE);
  useEffect(() => {
    if (!slug || !enabled) return undefined;
    let live = true;
    service.getRanModels(slug).then(
      (models) => live && useChatStore.getState().seedRanModels(slug, models),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [slug, enabled, service]);
  return ran;
}
