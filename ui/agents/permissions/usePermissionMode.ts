import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../foundation/api';
import type { PermissionMode, PermissionModeAnswer } from '../../foundation/api/types';
import { errorText, isNotFoundError } from '../../foundation/client/errors';
import { useChatStore } from '../../conversations/store/useChatStore';

export type PermissionService = Pick<typeof api, 'getPermissionMode' | 'setPermissionMode'>;

export interface PermissionModeHandle {
  /** The agent's mode as the chat store holds it; undefined until it is known. */
  mode: string | undefined;
  /** The load failed because there is no such agent. */
  notFound: boolean;
  loadError: string;
  saving: boolean;
  /** Saves a mode: shown at once, put back when the service refuses. Resolves with the answer, or null. */
  save(mode: PermissionMode): Promise<PermissionModeAnswer | null>;
  saveError: string;
  clearSaveError(): void;
}

/**
 * The agent's permission mode, shared through the chat store by the chat header and the
 * Permissions tab, so the two never disagree. With `refresh`, the mode is fetched on opening
 * even when the store already holds one.
 */
export function usePermissionMode(slug: string, { refresh = false, service = api }: { refresh?: boolean; service?: PermissionService } = {}): PermissionModeHandle {
  const mode = useChatStore((s) => (slug ? s.agentPermissionMode[slug] : undefined));
  const [load, setLoad] = useState<{ slug: string; notFound: boolean; error: string }>({ slug, notFound: false, error: '' });
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState('');
  const busy = useRef(false);
  const known = mode !== undefined;

  useEffect(() => {
    if (!slug || (known && !refresh)) return undefined;
    let live = true;
    service.getPermissionMode(slug).then(
      (answer) => {
        if (!live) return;
        useChatStore.getState().setAgentPermissionMode(slug, answer.permission_mode || 'default');
        setLoad({ slug, notFound: false, error: '' });
      },
      (failure: unknown) => {
        if (!live) return;
        // The header ignores a failure; the tab shows it.
        setLoad({ slug, notFound: isNotFoundError(failure), error: errorText(failure) || 'Could not read the permission mode.' });
      },
    );
    return () => {
      live = false;
    };
    // Fetched once per agent; a mode arriving later needs no second fetch.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [slug, refresh, service]);

  const save = useCallback(
    async (next: PermissionMode) => {
      if (busy.current) return null;
      busy.current = true;
      const store = useChatStore.getState();
      const previous = store.agentPermissionMode[slug];
      store.setAgentPermissionMode(slug, next);
      setSaving(true);
      setSaveError('');
      try {
        const answer = await service.setPermissionMode(slug, next);
        useChatStore.getState().setAgentPermissionMode(slug, answer.permission_mode || next);
        return answer;
      } catch (failure) {
        useChatStore.getState().setAgentPermissionMode(slug, previous ?? 'default');
        setSaveError(errorText(failure) || 'The service did not take the new mode. Try again.');
        return null;
      } finally {
        busy.current = false;
        setSaving(false);
      }
    },
    [slug, service],
  );

  const mine = load.slug === slug;
  return {
    mode,
    notFound: mine && load.notFound,
    loadError: mine ? load.error : '',
    saving,
    save,
    saveError,
    clearSaveError: useCallback(() => setSaveError(''), []),
  };
}
