import type { MouseEvent } from 'react';
import type { AgentRecord } from '../../conversations/store/agentRecord';
import Avatar from '../../beings/Avatar';
import { stableHash } from '../../beings/data';
import { LiveFlameGlyph } from '../../beings/glyphs';
import { AgentStatus, AGENT_STATUS_WORDS } from '../status/AgentStatus';
import { MenuButton, MoreGlyph } from './MenuButton';
import type { DropHalf, RowState } from './rules';
import type { AvatarHandlers } from './useReorder';

export interface AgentRowProps {
  agent: AgentRecord;
  row: RowState;
  busy: boolean;
  wide: boolean;
  /** A room is shown in the main area. */
  roomActive: boolean;
  dragging: boolean;
  dropHalf: DropHalf | null;
  rowRef: (node: HTMLLIElement | null) => void;
  onSelect: () => void;
  onContextMenu: (event: MouseEvent) => void;
  /** Opens the row's menu from its "More actions" button. */
  onMoreActions: (button: HTMLElement, focusFirst: 'first' | 'last') => void;
  menuOpen: boolean;
  handlers: AvatarHandlers;
}

/**
 * One agent in the sidebar: its avatar (the drag handle), its name, in the wide layout its state,
 * and a "More actions" button that opens the same menu as a right-click.
 */
export function AgentRow(props: AgentRowProps) {
  const { agent, row, busy, wide, roomActive, dragging, dropHalf, rowRef, onSelect, onContextMenu, handlers } = props;
  const word = AGENT_STATUS_WORDS[row.state];
  const phase = `-${(stableHash(agent.slug) % 2400) / 1000}s`;
  const label = `${agent.name}: ${word}${row.newMessages ? ', new messages' : ''}`;
  const tooltip = wide ? undefined : `${agent.name}${row.badge === 'permission' ? ' (needs approval)' : row.badge === 'unread' ? ' (new)' : ''}`;
  return (
    <li
      ref={rowRef}
      className={['sidebar-agent', row.lit ? 'is-lit' : '', dragging ? 'is-dragging' : '', dropHalf ? `is-target is-target-${dropHalf}` : '']
        .filter(Boolean)
        .join(' ')}
      data-agent-id={agent.id}
    >
      <button
        type="button"
        className={busy ? 'sidebar-avatar is-busy' : 'sidebar-avatar'}
        style={{ ['--sidebar-phase' as string]: phase }}
        aria-label={label}
        aria-current={row.lit ? 'page' : undefined}
        aria-keyshortcuts="Alt+ArrowUp Alt+ArrowDown"
        title={tooltip}
        onClick={onSelect}
        onContextMenu={onContextMenu}
        onPointerDown={(event) => handlers.onPointerDown(event, agent.id)}
        onPointerMove={handlers.onPointerMove}
        onPointerUp={handlers.onPointerUp}
        onPointerCancel={handlers.onPointerCancel}
        onKeyDown={(event) => handlers.onKeyDown(event, agent)}
      >
        {busy && <span className="sidebar-avatar-ring" aria-hidden="true" />}
        <Avatar agent={agent} size={wide ? 36 : 44} centerOnBody />
      </button>
      {row.badge && (
        <span className="sidebar-badge" role="img" aria-label={row.badge === 'permission' ? 'Permission request pending' : 'Unread messages'} />
      )}
      <div className="sidebar-agent-text">
        <button
          type="button"
          className="sidebar-agent-name"
          title={row.lit && roomActive ? `Back to ${agent.name}’s chat` : agent.name}
          onClick={onSelect}
          onContextMenu={onContextMenu}
          tabIndex={-1}
        >
          {agent.name}
        </button>
        {wide && (
          <div className="sidebar-agent-status">
            {row.state === 'working' ? (
              <span className="sidebar-working">
                <LiveFlameGlyph /> Working
              </span>
            ) : (
              <AgentStatus status={row.state} />
            )}
          </div>
        )}
      </div>
      <MenuButton
        className="sidebar-more"
        label={`More actions for ${agent.name}`}
        title="More actions"
        expanded={props.menuOpen}
        onOpen={props.onMoreActions}
        onKeyDown={(event) => handlers.onKeyDown(event, agent)}
      >
        <MoreGlyph />
      </MenuButton>
    </li>
  );
}
