import { currentTimeZone } from '../../foundation/connection/helpers';
import type { AgentRecord } from '../store/agentRecord';
import { useChatStore } from '../store/useChatStore';
import { ReadOnlyConversation } from './ReadOnlyConversation';
import { ROUTINE_VIEW_PREFIX } from './Routines';
import { RoutineReport } from './RoutineReport';

/** The content area while the column has opened something read-only: a conversation, a routine or an archived chat. */
export function ReadOnlyContent({ kind, agentId, agent }: { kind: 'read-only' | 'archived'; agentId: string; agent: AgentRecord | undefined }) {
  const slug = useChatStore((s) => s.activeSessionSlug);
  const archived = useChatStore((s) => s.activeArchivedChat);
  if (kind === 'archived' && archived) {
    return (
      <ReadOnlyConversation
        key={archived.instanceId}
        source={{ agentId, conversationId: archived.conversationId }}
        agent={agent}
        title={archived.title}
        details={`Chat ${archived.instanceId} · conversation ${archived.conversationId}`}
      />
    );
  }
  if (!slug) return null;
  if (slug.startsWith(ROUTINE_VIEW_PREFIX)) {
    return (
      <RoutineReport
        key={slug}
        agentId={agentId}
        agent={agent}
        routineKey={slug.slice(ROUTINE_VIEW_PREFIX.length)}
        clock={{ now: Date.now(), userZone: currentTimeZone() }}
      />
    );
  }
  return <ReadOnlyConversation key={slug} source={{ agentId, sessionSlug: slug }} agent={agent} />;
}
