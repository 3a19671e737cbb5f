// The entries of the sidebar's three menus, built from what the sidebar knows and the actions it
// hands in.

import type { GroupRecord } from '../../foundation/api/types';
import type { AgentRecord } from '../../conversations/store/agentRecord';
import Avatar from '../../beings/Avatar';
import type { MenuItem } from './ContextMenu';
import { memberSlug } from './GroupDialog';
import { canHideAgent, LAST_VISIBLE_REASON } from './rules';

export interface AgentMenuActions {
  configure: () => void;
  hide: () => void;
  /** Moves the agent one place; null where it cannot go further that way. */
  moveUp: (() => void) | null;
  moveDown: (() => void) | null;
}

export function agentMenuItems(agent: AgentRecord, roster: readonly AgentRecord[], actions: AgentMenuActions): MenuItem[] {
  const items: MenuItem[] = [{ key: 'configure', label: 'Configure agent', onSelect: actions.configure }];
  if (!agent.hidden) {
    const canHide = canHideAgent(agent.id, roster);
    items.push({
      key: 'hide',
      label: 'Hide from sidebar',
      onSelect: actions.hide,
      disabled: !canHide,
      title: canHide ? undefined : LAST_VISIBLE_REASON,
    });
  }
  const move = (key: string, label: string, action: (() => void) | null, shortcut: MenuItem['shortcut']): MenuItem => ({
    key,
    label,
    onSelect: action ?? (() => {}),
    disabled: action === null,
    shortcut,
  });
  items.push(
    move('up', 'Move up', actions.moveUp, { shown: 'Alt+↑', keys: 'Alt+ArrowUp' }),
    move('down', 'Move down', actions.moveDown, { shown: 'Alt+↓', keys: 'Alt+ArrowDown' }),
  );
  return items;
}

export function newMenuItems(actions: { newAgent?: () => void; newGroup: () => void }): MenuItem[] {
  return [
    ...(actions.newAgent ? [{ key: 'agent', label: 'New agent', onSelect: actions.newAgent }] : []),
    { key: 'group', label: 'New group', onSelect: actions.newGroup },
  ];
}

export type GroupMenuView = 'root' | 'remove';

export function groupMenuItems(
  group: GroupRecord,
  view: GroupMenuView,
  agents: readonly AgentRecord[],
  actions: { add: () => void; showRemove: () => void; rename: () => void; remove: (member: string) => void; delete: () => void },
): MenuItem[] {
  if (view === 'remove') {
    return group.members.map((member) => {
      const slug = memberSlug(member);
      const agent = agents.find((entry) => entry.slug === slug);
      return {
        key: member,
        label: (
          <span className="sidebar-menu-member">
            <Avatar agent={agent ?? null} size={18} />
            {agent?.name ?? slug}
          </span>
        ),
        onSelect: () => actions.remove(member),
      };
    });
  }
  return [
    { key: 'add', label: 'Add agents', onSelect: actions.add },
    { key: 'remove', label: 'Remove agent', disabled: group.members.length === 0, onSelect: actions.showRemove, keepsOpen: true },
    { key: 'rename', label: 'Rename', onSelect: actions.rename },
    { key: 'delete', label: 'Delete', danger: true, onSelect: actions.delete },
  ];
}
