import type { AgentRecord } from '../conversations/store/agentRecord';

/** A running, visible agent record for tests; `patch` sets what a test cares about. */
export function agentRecord(slug: string, patch: Partial<AgentRecord> = {}): AgentRecord {
  return {
    id: slug,
    slug,
    name: slug,
    emoji: '🤖',
    configLoaded: true,
    status: 'running',
    directory: '',
    hidden: false,
    mainHumanOnTelegram: false,
    ...patch,
  };
}
