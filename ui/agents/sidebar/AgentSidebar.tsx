import { memo, useEffect, useMemo, useRef, useState } from 'react';
import { benchMarkAfterPaint } from '../../foundation/bench/benchMark';
import { useMediaQuery } from '../../foundation/frame/useMediaQuery';
import { api } from '../../foundation/api';
import type { GroupRecord } from '../../foundation/api/types';
import { agentNotifyWithChats, useChatStore } from '../../conversations/store';
import { ConfirmDialog } from '../dialogs/ConfirmDialog';
import type { CreateAgentInput, CreateAgentResult } from '../creation';
import { NewAgentDialog } from '../newAgent/NewAgentDialog';
import { AgentRow } from './AgentRow';
import { ContextMenu } from './ContextMenu';
import { GroupDialog, type GroupDialogMode } from './GroupDialog';
import { GroupRow } from './GroupRow';
import { agentsWithPendingLimitFallback, applyOverride, chatsAtWork, isAgentVisibleInSidebar, orderAgents, rowState } from './rules';
import { SidebarFooter } from './SidebarFooter';
import { agentMenuItems, groupMenuItems, newMenuItems } from './sidebarMenus';
import { useAgentActions } from './useAgentActions';
import { useGroupActions } from './useGroupActions';
import { useReorder } from './useReorder';
import { useSidebarMenus } from './useSidebarMenus';
import './sidebar.css';

export type SidebarService = Pick<
  typeof api,
  'listGroups' | 'createGroup' | 'updateGroup' | 'deleteGroup' | 'reorderAgents' | 'updateAgentConfig'
>;

export interface AgentSidebarProps {
  onSwitchAgent?: (agentId: string) => void;
  onCreateAgent?: (input: CreateAgentInput) => Promise<CreateAgentResult>;
  /** The service operations used; the interface's catalogue unless a test hands in its own. */
  service?: SidebarService;
}

const WIDE_QUERY = '(min-width: 64rem)';

/** The roster as the sidebar shows it: the user's order, local overrides, and who is on screen. */
function useSidebarRoster() {
  const fetchedAgents = useChatStore((s) => s.fetchedAgents);
  const agentOrder = useChatStore((s) => s.agentOrder);
  const agentOverrides = useChatStore((s) => s.agentOverrides);
  const agentNotify = useChatStore((s) => s.agentNotify);
  const agentPendingPermissions = useChatStore((s) => s.agentPendingPermissions);
  const atWork = useChatStore((s) => chatsAtWork(s.agentThinking, s.agentMessages));
  const agentPendingLimitFallbacks = useChatStore((s) => s.agentPendingLimitFallbacks);
  const activeAgentId = useChatStore((s) => s.activeAgentId);

  const notify = useMemo(
    () => agentNotifyWithChats(agentNotify, agentPendingPermissions, Object.fromEntries(atWork.split('\n').filter(Boolean).map((key) => [key, true]))),
    [agentNotify, agentPendingPermissions, atWork],
  );
  const ordered = useMemo(
    () => orderAgents(fetchedAgents, agentOrder).map((agent) => applyOverride(agent, agentOverrides[agent.id])),
    [fetchedAgents, agentOrder, agentOverrides],
  );
  const visible = ordered.filter((agent) => isAgentVisibleInSidebar(agent, activeAgentId, notify));
  const limitWaiting = useMemo(() => agentsWithPendingLimitFallback(agentPendingLimitFallbacks), [agentPendingLimitFallbacks]);
  return { fetchedAgents, activeAgentId, notify, ordered, visible, limitWaiting };
}

/**
 * The column at the window's left edge: agents in the user's order, then groups, then New and
 * Settings. It reads the store itself, so the page drawing again (on every streamed piece) leaves
 * it alone.
 */
export const AgentSidebar = memo(function AgentSidebar({ onSwitchAgent, onCreateAgent, service = api }: AgentSidebarProps) {
  const { fetchedAgents, activeAgentId, notify, ordered, visible, limitWaiting } = useSidebarRoster();
  const agentSeenCompletion = useChatStore((s) => s.agentSeenCompletion);
  const groups = useChatStore((s) => s.groups);
  const activeRoomId = useChatStore((s) => s.activeRoomId);
  const activeRoomIsGroupRoom = activeRoomId !== null && groups.some((group) => group.room_id === activeRoomId);
  const rosterShown = visible.length > 0;
  useEffect(() => {
    if (rosterShown) benchMarkAfterPaint('chat-painted');
  }, [rosterShown]);

  const wide = useMediaQuery(WIDE_QUERY);
  const isMac = typeof navigator !== 'undefined' && /Mac/i.test(navigator.platform ?? '');

  const menus = useSidebarMenus();
  const [groupDialog, setGroupDialog] = useState<{ mode: GroupDialogMode; groupId: string | null } | null>(null);
  const [confirmDelete, setConfirmDelete] = useState<GroupRecord | null>(null);
  const [newAgentOpen, setNewAgentOpen] = useState(false);
  const [error, setError] = useState('');

  const navRef = useRef<HTMLElement>(null);
  const serviceRef = useRef(service);
  serviceRef.current = service;
  const reorder = useReorder({ ordered, visible, sendOrder: (order) => serviceRef.current.reorderAgents(order) });
  const groupActions = useGroupActions(serviceRef, setError, navRef);
  const agentActions = useAgentActions({ onSwitchAgent, service: serviceRef, visible, reorder, closeMenus: menus.closeAll, setError });

  // ------------------------------------------------------------------ menus and dialogs

  function openGroupDialog(mode: GroupDialogMode, groupId: string | null) {
    menus.closeAll();
    setError('');
    setGroupDialog({ mode, groupId });
  }

  const { agentMenu, newMenu, groupMenu } = menus;
  const menuAgent = agentMenu ? fetchedAgents.find((agent) => agent.id === agentMenu.agentId) : undefined;
  const menuGroup = groupMenu ? groups.find((group) => group.id === groupMenu.groupId) : undefined;
  const dialogGroup = groupDialog?.groupId ? (groups.find((group) => group.id === groupDialog.groupId) ?? null) : null;

  // ------------------------------------------------------------------ drawing

  return (
    <nav ref={navRef} className={['agent-sidebar', wide ? 'is-wide' : 'is-narrow', isMac ? 'is-mac' : ''].join(' ')} aria-label="Quillmoors and groups">
      {isMac && <div className="sidebar-drag-band" />}
      <header className="sidebar-header">
        {wide ? <span className="sidebar-wordmark">Quillmoor</span> : <span className="sidebar-mark" aria-label="Quillmoor">Q</span>}
      </header>

      <div className="sidebar-scroll">
        {wide && <div className="sidebar-section-label">Quillmoors</div>}
        <ul className="sidebar-agents">
          {visible.map((agent) => (
            <AgentRow
              key={agent.id}
              agent={agent}
              row={rowState({
                agentId: agent.id,
                activeAgentId,
                activeRoomIsGroupRoom,
                notify: notify[agent.id],
                seenCompletion: agentSeenCompletion[agent.id],
                hasPendingLimitFallback: limitWaiting.has(agent.id),
              })}
              busy={notify[agent.id]?.busy === true}
              wide={wide}
              roomActive={activeRoomId !== null}
              dragging={reorder.dragSource === agent.id}
              dropHalf={reorder.target?.id === agent.id ? reorder.target.half : null}
              rowRef={(node) => {
                if (node) reorder.rowRefs.current.set(agent.id, node);
                else reorder.rowRefs.current.delete(agent.id);
              }}
              onSelect={() => agentActions.selectAgent(agent.id)}
              onContextMenu={(event) => menus.openAgentMenu(event, agent.id)}
              onMoreActions={(button, focusFirst) => menus.openAgentMenuFrom(button, agent.id, focusFirst)}
              menuOpen={agentMenu?.agentId === agent.id}
              handlers={reorder.avatarHandlers}
            />
          ))}
        </ul>

        {groups.length > 0 && (
          <>
            {!wide && <hr className="sidebar-divider" />}
            <div className="sidebar-section-label">Groups</div>
            <ul className="sidebar-groups">
              {groups.map((group) => (
                <GroupRow
                  key={group.id}
                  group={group}
                  agents={ordered}
                  wide={wide}
                  lit={group.room_id != null && group.room_id === activeRoomId}
                  onOpen={() => groupActions.openGroup(group)}
                  onContextMenu={(event) => menus.openGroupMenu(event, group.id)}
                  onMoreActions={(button, focusFirst) => menus.openGroupMenuFrom(button, group.id, focusFirst)}
                  menuOpen={groupMenu?.groupId === group.id}
                />
              ))}
            </ul>
          </>
        )}
      </div>

      <SidebarFooter wide={wide} error={error} newMenuOpen={newMenu !== null} onNew={menus.openNewMenu} />

      <div className="visually-hidden" aria-live="polite">
        {reorder.announcement}
      </div>

      {agentMenu && menuAgent && (
        <ContextMenu
          label={`${menuAgent.name} actions`}
          x={agentMenu.x}
          y={agentMenu.y}
          opener={agentMenu.opener}
          focusFirst={agentMenu.focusFirst}
          items={agentMenuItems(menuAgent, fetchedAgents, {
            configure: () => agentActions.configureAgent(menuAgent.id),
            hide: () => void agentActions.hideAgent(menuAgent.id),
            ...agentActions.moveActions(menuAgent.id),
          })}
          onClose={menus.closeAll}
        />
      )}
      {newMenu && (
        <ContextMenu
          label="New"
          x={newMenu.x}
          y={newMenu.y}
          opener={newMenu.opener}
          focusFirst={newMenu.focusFirst}
          onClose={menus.closeAll}
          items={newMenuItems({
            newAgent: onCreateAgent
              ? () => {
                  menus.closeAll();
                  setNewAgentOpen(true);
                }
              : undefined,
            newGroup: () => openGroupDialog('create', null),
          })}
        />
      )}
      {groupMenu && menuGroup && (
        <ContextMenu
          label={`${menuGroup.name} actions`}
          className="is-group"
          x={groupMenu.x}
          y={groupMenu.y}
          opener={groupMenu.opener}
          focusFirst={groupMenu.focusFirst}
          heading={groupMenu.view === 'remove' ? `Remove from ${menuGroup.name}` : undefined}
          items={groupMenuItems(menuGroup, groupMenu.view, ordered, {
            add: () => openGroupDialog('add', menuGroup.id),
            showRemove: menus.showGroupRemoveView,
            rename: () => openGroupDialog('rename', menuGroup.id),
            remove: (member) => {
              menus.closeAll();
              void groupActions.removeMember(menuGroup, member);
            },
            delete: () => {
              menus.closeAll();
              setConfirmDelete(menuGroup);
            },
          })}
          onClose={menus.closeAll}
        />
      )}
      {groupDialog && (
        <GroupDialog
          mode={groupDialog.mode}
          group={dialogGroup}
          agents={ordered}
          onSubmit={(changes) => groupActions.submitGroup(groupDialog.mode, dialogGroup, changes)}
          onClose={() => setGroupDialog(null)}
        />
      )}
      {confirmDelete && (
        <ConfirmDialog
          title={`Delete ${confirmDelete.name}?`}
          body="This closes the group’s room and everything said in it stops being a place you can go back to. The agents themselves are untouched — they keep their own chats and their own memory. There is no undo."
          confirmLabel="Delete group"
          danger
          onConfirm={() => {
            setConfirmDelete(null);
            void groupActions.deleteGroup(confirmDelete);
          }}
          onCancel={() => setConfirmDelete(null)}
        />
      )}
      {onCreateAgent && <NewAgentDialog isOpen={newAgentOpen} onClose={() => setNewAgentOpen(false)} onCreate={onCreateAgent} />}
    </nav>
  );
});
