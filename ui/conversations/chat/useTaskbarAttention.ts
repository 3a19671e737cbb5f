import { useEffect } from 'react';
import { setTaskbarAttention } from '../../foundation/client/commands';
import { agentNotifyWithChats, useChatStore } from '../store/useChatStore';
import type { ChatState } from '../store/types';
import { createAttentionSignal, wantsAttention } from './attention';

export function attentionOf(state: ChatState): boolean {
  const notify = agentNotifyWithChats(state.agentNotify, state.agentPendingPermissions, state.agentThinking);
  return wantsAttention(state.activeAgentId, notify, state.agentSeenCompletion);
}

/** Keeps the shell's taskbar badge in step with the agents that wait for the user. */
export function useTaskbarAttention(send: (on: boolean) => void = (on) => void setTaskbarAttention(on)): void {
  useEffect(() => {
    const signal = createAttentionSignal(send);
    signal(attentionOf(useChatStore.getState()));
    return useChatStore.subscribe((state) => signal(attentionOf(state)));
    // One signal per page: a new `send` on a redraw must not reset what was last sent.
  }, []);
}
