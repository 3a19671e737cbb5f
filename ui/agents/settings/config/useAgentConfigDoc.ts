import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../../foundation/api';
import { errorText } from '../../../foundation/client/errors';
import type { AgentConfigDoc } from '../../../foundation/api/types';
import { configSaves as sharedSaves, type ConfigChange, type ConfigSaves, type SaveOptions } from './configSaves';
import type { SaveOutcome } from './saveOutcome';

export type SaveConfig = (change: ConfigChange, description: string, options?: SaveOptions) => Promise<SaveOutcome>;

export interface AgentConfigDocHandle {
  /** The document once loaded (an empty object when the service answers with nothing), else undefined. */
  doc: AgentConfigDoc | undefined;
  /** The load failure's text, else undefined. */
  error: string | undefined;
  save: SaveConfig;
}

interface Loaded {
  slug: string;
  doc?: AgentConfigDoc;
  error?: string;
}

/**
 * One agent's configuration document: loaded once per slug, replaced by each document this hook
 * saves. Saves through other instances are not seen here; they announce themselves through the
 * queue's save notifications.
 */
export function useAgentConfigDoc(
  slug: string,
  service: Pick<typeof api, 'getAgentConfig'> = api,
  saves: ConfigSaves = sharedSaves,
): AgentConfigDocHandle {
  const [loaded, setLoaded] = useState<Loaded>({ slug: '' });
  const current = useRef(slug);
  current.current = slug;

  useEffect(() => {
    if (!slug) return undefined;
    let live = true;
    service.getAgentConfig(slug).then(
      (doc) => live && setLoaded({ slug, doc: doc ?? {} }),
      (failure: unknown) => live && setLoaded({ slug, error: errorText(failure) || 'Could not load this agent’s settings.' }),
    );
    return () => {
      live = false;
    };
  }, [slug, service]);

  const save = useCallback<SaveConfig>(
    async (change, description, options) => {
      const saved = await saves.save(slug, change, description, options);
      if (current.current === slug) setLoaded({ slug, doc: saved.doc });
      return saved.outcome;
    },
    [slug, saves],
  );

  // The answer belongs to the slug it was loaded for.
  const mine = loaded.slug === slug;
  return { doc: mine ? loaded.doc : undefined, error: mine ? loaded.error : undefined, save };
}
