import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../../foundation/api';

export type SecretListService = Pick<typeof api, 'listAgentSecrets'>;

export interface StoredSecretKeys {
  /** The keys this agent holds in its own secret store; null until the first answer for the agent. */
  keys: ReadonlySet<string> | null;
  refresh: () => Promise<void>;
}

/** An agent's own stored keys (listed as set with scope "agent"); a failed listing counts as none. */
export function useAgentSecretKeys(slug: string, service: SecretListService = api): StoredSecretKeys {
  const [loaded, setLoaded] = useState<{ slug: string; keys: ReadonlySet<string> } | null>(null);
  const latest = useRef(0);

  const refresh = useCallback(async () => {
    const ticket = ++latest.current;
    let keys: ReadonlySet<string>;
    try {
      const answer = await service.listAgentSecrets(slug);
      keys = new Set((answer.secrets ?? []).filter((row) => row.set === true && row.scope === 'agent').map((row) => row.key));
    } catch {
      keys = new Set();
    }
    if (ticket === latest.current) setLoaded({ slug, keys });
  }, [slug, service]);

  useEffect(() => {
    void refresh();
    return () => {
      latest.current += 1;
    };
  }, [refresh]);

  return { keys: loaded?.slug === slug ? loaded.keys : null, refresh };
}
