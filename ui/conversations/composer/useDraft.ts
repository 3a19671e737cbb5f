import { useCallback, useEffect, useRef, useState } from 'react';
import { useChatStore } from '../store/useChatStore';

const DRAFT_DELAY_MS = 300;

/**
 * The composer's text, kept per chat: each change reaches the store 300 ms after the last
 * keystroke, a pending write is flushed when the chat changes or the composer goes away, and the
 * new chat's draft is loaded. Without a chat key (a group room) nothing is kept.
 */
export function useDraft(chatKey: string | null): [string, (text: string) => void] {
  const [text, setText] = useState(() => (chatKey ? (useChatStore.getState().agentDrafts[chatKey] ?? '') : ''));
  const pending = useRef<{ key: string; text: string; timer: number } | null>(null);

  const flush = useCallback(() => {
    const write = pending.current;
    if (!write) return;
    window.clearTimeout(write.timer);
    pending.current = null;
    useChatStore.getState().setDraft(write.key, write.text);
  }, []);

  useEffect(() => {
    setText(chatKey ? (useChatStore.getState().agentDrafts[chatKey] ?? '') : '');
    return flush;
  }, [chatKey, flush]);

  const change = useCallback(
    (next: string) => {
      setText(next);
      if (!chatKey) return;
      if (pending.current) window.clearTimeout(pending.current.timer);
      const timer = window.setTimeout(flush, DRAFT_DELAY_MS);
      pending.current = { key: chatKey, text: next, timer };
    },
    [chatKey, flush],
  );
  return [text, change];
}
