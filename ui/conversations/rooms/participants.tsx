import { useMemo } from 'react';
import { applyOverride } from '../../agents/sidebar/rules';
import Avatar from '../../beings/Avatar';
import { roomAddressSlug } from '../../foundation/client/errors';
import type { AgentRecord } from '../store/agentRecord';
import { useChatStore } from '../store/useChatStore';
import { initialsOf, personName } from './roomRules';

export type AgentsBySlug = Readonly<Record<string, AgentRecord>>;

/** The roster by slug, with the user's local name and emoji overrides applied. */
export function useAgentsBySlug(): AgentsBySlug {
  const fetched = useChatStore((s) => s.fetchedAgents);
  const overrides = useChatStore((s) => s.agentOverrides);
  return useMemo(() => {
    const bySlug: Record<string, AgentRecord> = {};
    for (const agent of fetched) bySlug[agent.slug] = applyOverride(agent, overrides[agent.id]);
    return bySlug;
  }, [fetched, overrides]);
}

/** The name a room shows for an address: the agent's name, else its slug; a person's name. */
export function participantName(address: string, agents: AgentsBySlug): string {
  const slug = roomAddressSlug(address);
  if (slug === null) return personName(address);
  return agents[slug]?.name || slug;
}

/** An agent's figure, or a person's initials. */
export function ParticipantAvatar({ address, agents, size }: { address: string; agents: AgentsBySlug; size: number }) {
  const slug = roomAddressSlug(address);
  if (slug !== null) {
    return <Avatar agent={agents[slug] ?? { slug, emoji: '', configLoaded: false }} size={size} />;
  }
  return (
    <span className="person-avatar" style={{ width: size, height: size, fontSize: Math.max(9, size * 0.4) }} aria-hidden="true">
      {initialsOf(personName(address))}
    </span>
  );
}

/** A row of small avatars for the room's participants, named for screen readers. */
export function ParticipantAvatars({ participants, agents, size = 18 }: { participants: readonly string[]; agents: AgentsBySlug; size?: number }) {
  const names = participants.map((p) => participantName(p, agents)).join(', ');
  return (
    <span className="room-avatars" role="img" aria-label={`With ${names}`}>
      {participants.map((p) => (
        <ParticipantAvatar key={p} address={p} agents={agents} size={size} />
      ))}
    </span>
  );
}
