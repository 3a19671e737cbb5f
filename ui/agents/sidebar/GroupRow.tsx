import type { MouseEvent } from 'react';
import type { GroupRecord } from '../../foundation/api/types';
import type { AgentRecord } from '../../conversations/store/agentRecord';
import Avatar from '../../beings/Avatar';
import { memberSlug } from './GroupDialog';
import { MenuButton, MoreGlyph } from './MenuButton';

export interface GroupRowProps {
  group: GroupRecord;
  /** The ordered roster, to draw and name the members. */
  agents: readonly AgentRecord[];
  wide: boolean;
  lit: boolean;
  onOpen: () => void;
  onContextMenu: (event: MouseEvent) => void;
  /** Opens the row's menu from its "More actions" button. */
  onMoreActions: (button: HTMLElement, focusFirst: 'first' | 'last') => void;
  menuOpen: boolean;
}

function ChatIcon() {
  return (
    <svg className="sidebar-chat-icon" viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinejoin="round">
      <path d="M4 5.5h16v10H9l-5 4v-14z" />
    </svg>
  );
}

/**
 * One group in the sidebar: the faces of its first members, its name, in the wide layout its size,
 * and a "More actions" button that opens the same menu as a right-click.
 */
export function GroupRow({ group, agents, wide, lit, onOpen, onContextMenu, onMoreActions, menuOpen }: GroupRowProps) {
  const count = group.members.length;
  const countText = `${count} ${count === 1 ? 'agent' : 'agents'}`;
  const agentOf = (member: string) => agents.find((agent) => agent.slug === memberSlug(member));
  const names = group.members.map((member) => agentOf(member)?.name ?? member);
  const tooltip = wide ? `${group.name}: ${names.length > 0 ? names.join(', ') : 'no agents yet'}` : `${group.name} (${countText})`;
  const size = count === 1 ? 28 : 16;
  return (
    <li className={lit ? 'sidebar-group-row is-lit' : 'sidebar-group-row'} data-group-id={group.id}>
      <button
        type="button"
        className="sidebar-group"
        aria-current={lit ? 'page' : undefined}
        title={tooltip}
        onClick={onOpen}
        onContextMenu={onContextMenu}
      >
        <span className={`sidebar-group-faces is-${Math.min(count, 4)}`} aria-hidden="true">
          {count === 0 ? <ChatIcon /> : group.members.slice(0, 4).map((member) => <Avatar key={member} agent={agentOf(member) ?? null} size={size} />)}
        </span>
        <span className="sidebar-group-text">
          {/* Read as "Open {name}, {count} agents": the name a screen reader gives holds what is shown. */}
          <span className="sidebar-group-name">
            <span className="visually-hidden">Open </span>
            {group.name}
          </span>
          {wide && <span className="sidebar-group-count">{countText}</span>}
        </span>
      </button>
      <MenuButton className="sidebar-more" label={`More actions for ${group.name}`} title="More actions" expanded={menuOpen} onOpen={onMoreActions}>
        <MoreGlyph />
      </MenuButton>
    </li>
  );
}
