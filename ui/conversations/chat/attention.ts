// The taskbar badge: wanted while an agent other than the one on screen asks for permission or
// has finished something the user has not looked at.

import type { AgentNotify } from '../store/types';

export function wantsAttention(
  activeAgentId: string,
  notify: Readonly<Record<string, AgentNotify>>,
  seenCompletion: Readonly<Record<string, number>>,
): boolean {
  for (const [agentId, state] of Object.entries(notify)) {
    if (agentId === activeAgentId) continue;
    if (state.hasPendingPermission) return true;
    if (state.completionSeq > (seenCompletion[agentId] ?? state.completionSeq)) return true;
  }
  return false;
}

/**
 * Hands the flag on only when it differs from the last one sent, so redraws never repeat the
 * shell command. The badge starts off.
 */
export function createAttentionSignal(send: (on: boolean) => void): (on: boolean) => void {
  let last = false;
  return (on) => {
    if (on === last) return;
    last = on;
    send(on);
  };
}
