import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent, type PointerEvent } from 'react';
import { useMediaQuery } from '../../foundation/frame/useMediaQuery';
import { api } from '../../foundation/api';
import type { GroupRecord } from '../../foundation/api/types';
import { agentNotifyWithChats, useChatStore } from '../../conversations/store';
import type { AgentRecord } from '../../conversations/store/agentRecord';
import Avatar from '../../beings/Avatar';
import { stableHash } from '../../beings/data';
import { LiveFlameGlyph } from '../../beings/glyphs';
import { ConfirmDialog } from '../dialogs/ConfirmDialog';
import type { CreateAgentInput, CreateAgentResult } from '../creation';
import { NewAgentDialog } from '../newAgent/NewAgentDialog';
import { AgentStatus, AGENT_STATUS_WORDS } from '../status/AgentStatus';
import { ContextMenu, clampMenu, type MenuItem } from './ContextMenu';
import { GroupDialog, memberOf, memberSlug, type GroupDialogMode, type GroupDialogSubmit } from './GroupDialog';
import {
  agentsWithPendingLimitFallback,
  applyOverride,
  canHideAgent,
  createReorderPersister,
  dropTarget,
  isAgentVisibleInSidebar,
  LAST_VISIBLE_REASON,
  moveAgent,
  orderAgents,
  rowState,
  sameOrder,
  setAgentHidden,
  type DropHalf,
} from './rules';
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
const DRAG_THRESHOLD_PX = 5;

function errorMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

interface DragState {
  pointerId: number;
  startX: number;
  startY: number;
  sourceId: string;
  began: boolean;
}

type GroupMenu = { groupId: string; x: number; y: number; view: 'root' | 'remove' };

/** The column at the window's left edge: agents in the user's order, then groups, then New and Settings. */
export function AgentSidebar({ onSwitchAgent, onCreateAgent, service = api }: AgentSidebarProps) {
  const fetchedAgents = useChatStore((s) => s.fetchedAgents);
  const agentOrder = useChatStore((s) => s.agentOrder);
  const agentOverrides = useChatStore((s) => s.agentOverrides);
  const agentNotify = useChatStore((s) => s.agentNotify);
  const agentPendingPermissions = useChatStore((s) => s.agentPendingPermissions);
  const agentThinking = useChatStore((s) => s.agentThinking);
  const agentSeenCompletion = useChatStore((s) => s.agentSeenCompletion);
  const agentPendingLimitFallbacks = useChatStore((s) => s.agentPendingLimitFallbacks);
  const groups = useChatStore((s) => s.groups);
  const activeAgentId = useChatStore((s) => s.activeAgentId);
  const activeRoomId = useChatStore((s) => s.activeRoomId);

  const wide = useMediaQuery(WIDE_QUERY);
  const isMac = typeof navigator !== 'undefined' && /Mac/i.test(navigator.platform ?? '');

  const notify = useMemo(
    () => agentNotifyWithChats(agentNotify, agentPendingPermissions, agentThinking),
    [agentNotify, agentPendingPermissions, agentThinking],
  );
  const ordered = useMemo(
    () => orderAgents(fetchedAgents, agentOrder).map((agent) => applyOverride(agent, agentOverrides[agent.id])),
    [fetchedAgents, agentOrder, agentOverrides],
  );
  const visible = ordered.filter((agent) => isAgentVisibleInSidebar(agent, activeAgentId, notify));
  const limitWaiting = useMemo(() => agentsWithPendingLimitFallback(agentPendingLimitFallbacks), [agentPendingLimitFallbacks]);
  const activeRoomIsGroupRoom = activeRoomId !== null && groups.some((group) => group.room_id === activeRoomId);

  const [agentMenu, setAgentMenu] = useState<{ agentId: string; x: number; y: number } | null>(null);
  const [newMenu, setNewMenu] = useState<{ x: number; y: number } | null>(null);
  const [groupMenu, setGroupMenu] = useState<GroupMenu | null>(null);
  const [groupDialog, setGroupDialog] = useState<{ mode: GroupDialogMode; groupId: string | null } | null>(null);
  const [confirmDelete, setConfirmDelete] = useState<GroupRecord | null>(null);
  const [newAgentOpen, setNewAgentOpen] = useState(false);
  const [error, setError] = useState('');
  const [dragSource, setDragSource] = useState<string | null>(null);
  const [target, setTarget] = useState<{ id: string; half: DropHalf } | null>(null);
  const [announcement, setAnnouncement] = useState('');

  const drag = useRef<DragState | null>(null);
  const swallowClick = useRef(false);
  const rowRefs = useRef(new Map<string, HTMLLIElement>());
  const serviceRef = useRef(service);
  serviceRef.current = service;

  const persister = useRef<ReturnType<typeof createReorderPersister> | null>(null);
  if (!persister.current) {
    persister.current = createReorderPersister({
      schedule: (callback, ms) => window.setTimeout(callback, ms),
      cancel: (handle) => window.clearTimeout(handle as number),
      send: (order) => serviceRef.current.reorderAgents(order),
      warn: (message, failure) => console.warn(message, failure),
    });
  }
  useEffect(() => () => persister.current?.dispose(), []);

  const loadGroups = useCallback(async () => {
    try {
      useChatStore.getState().setGroups(await serviceRef.current.listGroups());
    } catch (failure) {
      console.warn('[Sidebar] could not load groups:', failure);
    }
  }, []);
  useEffect(() => {
    void loadGroups();
  }, [loadGroups]);

  useEffect(() => {
    if (!agentMenu && !newMenu && !groupMenu) return undefined;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      setAgentMenu(null);
      setNewMenu(null);
      setGroupMenu(null);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [agentMenu, newMenu, groupMenu]);

  // ------------------------------------------------------------------ selecting and hiding

  function switchTo(agentId: string) {
    if (onSwitchAgent) onSwitchAgent(agentId);
    else useChatStore.getState().setActiveAgent(agentId);
  }

  function selectAgent(agentId: string) {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    useChatStore.getState().setActiveRoom(null);
    switchTo(agentId);
  }

  async function hideAgent(agentId: string) {
    setAgentMenu(null);
    setError('');
    const store = useChatStore.getState;
    try {
      await setAgentHidden(
        agentId,
        true,
        (nextId) => {
          const state = store();
          const inGroupRoom = state.activeRoomId !== null && state.groups.some((g) => g.room_id === state.activeRoomId);
          if (!inGroupRoom) state.setActiveRoom(null);
          switchTo(nextId);
        },
        {
          agents: () => store().fetchedAgents,
          order: () => store().agentOrder,
          activeAgentId: () => store().activeAgentId,
          notify: () => agentNotifyWithChats(store().agentNotify, store().agentPendingPermissions, store().agentThinking),
          setHiddenInStore: (id, hidden) => store().setAgentHidden(id, hidden),
          updateAgentConfig: (slug, changes) => serviceRef.current.updateAgentConfig(slug, changes),
        },
      );
    } catch (failure) {
      setError(errorMessage(failure, 'Could not hide that agent.'));
    }
  }

  function configureAgent(agentId: string) {
    const state = useChatStore.getState();
    state.setSettingsIntent({ tab: 'general', scopeAgentId: agentId });
    state.setSettingsOpen(true);
    setAgentMenu(null);
  }

  // ------------------------------------------------------------------ reordering

  function applyOrder(next: string[], before: string[]) {
    persister.current?.noteBaseline(before);
    useChatStore.getState().setAgentOrder(next);
    if (!sameOrder(next, before)) persister.current?.push(next);
  }

  function onAvatarPointerDown(event: PointerEvent<HTMLButtonElement>, agentId: string) {
    if (event.button !== 0) return;
    drag.current = { pointerId: event.pointerId, startX: event.clientX, startY: event.clientY, sourceId: agentId, began: false };
    swallowClick.current = false;
    event.currentTarget.setPointerCapture?.(event.pointerId);
  }

  function onAvatarPointerMove(event: PointerEvent<HTMLButtonElement>) {
    const state = drag.current;
    if (!state || state.pointerId !== event.pointerId) return;
    if (!state.began) {
      if (Math.hypot(event.clientX - state.startX, event.clientY - state.startY) < DRAG_THRESHOLD_PX) return;
      state.began = true;
      setDragSource(state.sourceId);
    }
    const rows = visible
      .map((agent) => {
        const box = rowRefs.current.get(agent.id)?.getBoundingClientRect();
        return box ? { id: agent.id, top: box.top, bottom: box.bottom } : null;
      })
      .filter((row): row is { id: string; top: number; bottom: number } => row !== null);
    setTarget(dropTarget(rows, event.clientY, state.sourceId));
  }

  function onAvatarPointerUp(event: PointerEvent<HTMLButtonElement>) {
    const state = drag.current;
    if (!state || state.pointerId !== event.pointerId) return;
    event.currentTarget.releasePointerCapture?.(event.pointerId);
    drag.current = null;
    const drop = target;
    setDragSource(null);
    setTarget(null);
    if (!state.began) return;
    swallowClick.current = true;
    // With no other row on screen there is nothing to drop on: the order stays as it is.
    if (!drop) return;
    const before = ordered.map((agent) => agent.id);
    applyOrder(moveAgent(before, state.sourceId, drop.id, drop.half), before);
  }

  function onAvatarPointerCancel() {
    drag.current = null;
    setDragSource(null);
    setTarget(null);
  }

  // Alt+Arrow moves an agent one visible place up or down, for those who do not drag.
  function onAvatarKeyDown(event: KeyboardEvent<HTMLButtonElement>, agent: AgentRecord) {
    if (!event.altKey || (event.key !== 'ArrowUp' && event.key !== 'ArrowDown')) return;
    event.preventDefault();
    const at = visible.findIndex((row) => row.id === agent.id);
    const neighbour = visible[event.key === 'ArrowUp' ? at - 1 : at + 1];
    if (!neighbour) return;
    const before = ordered.map((row) => row.id);
    applyOrder(moveAgent(before, agent.id, neighbour.id, event.key === 'ArrowUp' ? 'upper' : 'lower'), before);
    const position = event.key === 'ArrowUp' ? at : at + 2;
    setAnnouncement(`Moved ${agent.name} to position ${position} of ${visible.length}.`);
  }

  // ------------------------------------------------------------------ groups

  function memberName(member: string): string {
    const slug = memberSlug(member);
    return ordered.find((agent) => agent.slug === slug)?.name ?? member;
  }

  function openGroup(group: GroupRecord) {
    setError('');
    if (!group.room_id) {
      setError(`${group.name} has no room — try restarting Tolve.`);
      return;
    }
    useChatStore.getState().setActiveRoom(group.room_id);
  }

  async function submitGroup(mode: GroupDialogMode, group: GroupRecord | null, changes: GroupDialogSubmit) {
    setError('');
    if (mode === 'create') await serviceRef.current.createGroup(changes.name ?? '', changes.members ?? []);
    else if (mode === 'rename' && group) await serviceRef.current.updateGroup(group.id, { name: changes.name ?? '' });
    else if (mode === 'add' && group) {
      await serviceRef.current.updateGroup(group.id, { members: [...group.members, ...(changes.members ?? []).map(memberOf)] });
    }
    await loadGroups();
  }

  async function removeMember(group: GroupRecord, member: string) {
    setGroupMenu(null);
    setError('');
    try {
      await serviceRef.current.updateGroup(group.id, { members: group.members.filter((m) => m !== member) });
      await loadGroups();
    } catch (failure) {
      setError(errorMessage(failure, 'Could not remove that agent.'));
    }
  }

  async function deleteGroup(group: GroupRecord) {
    setConfirmDelete(null);
    setError('');
    try {
      await serviceRef.current.deleteGroup(group.id);
      const state = useChatStore.getState();
      if (group.room_id && state.activeRoomId === group.room_id) state.setActiveRoom(null);
      await loadGroups();
    } catch (failure) {
      setError(errorMessage(failure, 'Could not delete that group.'));
    }
  }

  // ------------------------------------------------------------------ menus

  function openAgentMenu(event: MouseEvent, agentId: string) {
    event.preventDefault();
    setNewMenu(null);
    setGroupMenu(null);
    setAgentMenu({ agentId, ...clampMenu(event.clientX, event.clientY, 176, 96) });
  }

  function openGroupMenu(event: MouseEvent, groupId: string) {
    event.preventDefault();
    setAgentMenu(null);
    setNewMenu(null);
    setGroupMenu({ groupId, view: 'root', ...clampMenu(event.clientX, event.clientY, 196, 180) });
  }

  function openNewMenu(event: MouseEvent<HTMLButtonElement>) {
    const box = event.currentTarget.getBoundingClientRect();
    setAgentMenu(null);
    setGroupMenu(null);
    setNewMenu(clampMenu(box.right + 6, box.top, 176, 90));
  }

  const menuAgent = agentMenu ? fetchedAgents.find((agent) => agent.id === agentMenu.agentId) : undefined;
  const menuGroup = groupMenu ? groups.find((group) => group.id === groupMenu.groupId) : undefined;
  const dialogGroup = groupDialog?.groupId ? (groups.find((group) => group.id === groupDialog.groupId) ?? null) : null;

  const agentMenuItems: MenuItem[] = menuAgent
    ? [
        { key: 'configure', label: 'Configure agent', onSelect: () => configureAgent(menuAgent.id) },
        ...(!menuAgent.hidden
          ? [
              {
                key: 'hide',
                label: 'Hide from sidebar',
                onSelect: () => void hideAgent(menuAgent.id),
                disabled: !canHideAgent(menuAgent.id, fetchedAgents),
                title: canHideAgent(menuAgent.id, fetchedAgents) ? undefined : LAST_VISIBLE_REASON,
              },
            ]
          : []),
      ]
    : [];

  const groupMenuItems: MenuItem[] = !menuGroup
    ? []
    : groupMenu?.view === 'remove'
      ? menuGroup.members.map((member) => {
          const slug = memberSlug(member);
          const agent = ordered.find((entry) => entry.slug === slug);
          return {
            key: member,
            label: (
              <span className="sidebar-menu-member">
                <Avatar agent={agent ?? null} size={18} />
                {agent?.name ?? slug}
              </span>
            ),
            onSelect: () => void removeMember(menuGroup, member),
          };
        })
      : [
          { key: 'add', label: 'Add agents', onSelect: () => openGroupDialog('add', menuGroup.id) },
          {
            key: 'remove',
            label: 'Remove agent',
            disabled: menuGroup.members.length === 0,
            onSelect: () => setGroupMenu((menu) => (menu ? { ...menu, view: 'remove' } : menu)),
          },
          { key: 'rename', label: 'Rename', onSelect: () => openGroupDialog('rename', menuGroup.id) },
          {
            key: 'delete',
            label: 'Delete',
            danger: true,
            onSelect: () => {
              setGroupMenu(null);
              setConfirmDelete(menuGroup);
            },
          },
        ];

  function openGroupDialog(mode: GroupDialogMode, groupId: string | null) {
    setGroupMenu(null);
    setNewMenu(null);
    setError('');
    setGroupDialog({ mode, groupId });
  }

  // ------------------------------------------------------------------ drawing

  const avatarSize = wide ? 36 : 44;

  return (
    <nav className={['agent-sidebar', wide ? 'is-wide' : 'is-narrow', isMac ? 'is-mac' : ''].join(' ')} aria-label="Quillmoors and groups">
      {isMac && <div className="sidebar-drag-band" />}
      <header className="sidebar-header">
        {wide ? <span className="sidebar-wordmark">Quillmoor</span> : <span className="sidebar-mark" aria-label="Quillmoor">Q</span>}
      </header>

      <div className="sidebar-scroll">
        {wide && <div className="sidebar-section-label">Quillmoors</div>}
        <ul className="sidebar-agents">
          {visible.map((agent) => {
            const row = rowState({
              agentId: agent.id,
              activeAgentId,
              activeRoomIsGroupRoom,
              notify: notify[agent.id],
              seenCompletion: agentSeenCompletion[agent.id],
              hasPendingLimitFallback: limitWaiting.has(agent.id),
            });
            const word = AGENT_STATUS_WORDS[row.state];
            const busy = notify[agent.id]?.busy === true;
            const phase = `-${(stableHash(agent.slug) % 2400) / 1000}s`;
            const label = `${agent.name}: ${word}${row.newMessages ? ', new messages' : ''}`;
            const tooltip = wide
              ? undefined
              : `${agent.name}${row.badge === 'permission' ? ' (needs approval)' : row.badge === 'unread' ? ' (new)' : ''}`;
            const isTarget = target?.id === agent.id;
            return (
              <li
                key={agent.id}
                ref={(node) => {
                  if (node) rowRefs.current.set(agent.id, node);
                  else rowRefs.current.delete(agent.id);
                }}
                className={[
                  'sidebar-agent',
                  row.lit ? 'is-lit' : '',
                  dragSource === agent.id ? 'is-dragging' : '',
                  isTarget ? `is-target is-target-${target.half}` : '',
                ]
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
                  onClick={() => selectAgent(agent.id)}
                  onContextMenu={(event) => openAgentMenu(event, agent.id)}
                  onPointerDown={(event) => onAvatarPointerDown(event, agent.id)}
                  onPointerMove={onAvatarPointerMove}
                  onPointerUp={onAvatarPointerUp}
                  onPointerCancel={onAvatarPointerCancel}
                  onKeyDown={(event) => onAvatarKeyDown(event, agent)}
                >
                  {busy && <span className="sidebar-avatar-ring" aria-hidden="true" />}
                  <Avatar agent={agent} size={avatarSize} centerOnBody />
                </button>
                {row.badge && (
                  <span
                    className="sidebar-badge"
                    role="img"
                    aria-label={row.badge === 'permission' ? 'Permission request pending' : 'Unread messages'}
                  />
                )}
                <div className="sidebar-agent-text">
                  <button
                    type="button"
                    className="sidebar-agent-name"
                    title={row.lit && activeRoomId ? `Back to ${agent.name}’s chat` : agent.name}
                    onClick={() => selectAgent(agent.id)}
                    onContextMenu={(event) => openAgentMenu(event, agent.id)}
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
              </li>
            );
          })}
        </ul>

        {groups.length > 0 && (
          <>
            {!wide && <hr className="sidebar-divider" />}
            <div className="sidebar-section-label">Groups</div>
            <ul className="sidebar-groups">
              {groups.map((group) => {
                const lit = group.room_id != null && group.room_id === activeRoomId;
                const count = group.members.length;
                const countText = `${count} ${count === 1 ? 'agent' : 'agents'}`;
                const names = group.members.map(memberName);
                const tooltip = wide
                  ? `${group.name}: ${names.length > 0 ? names.join(', ') : 'no agents yet'}`
                  : `${group.name} (${countText})`;
                const size = count === 1 ? 28 : 16;
                return (
                  <li key={group.id}>
                    <button
                      type="button"
                      className={lit ? 'sidebar-group is-lit' : 'sidebar-group'}
                      aria-label={`Open ${group.name}`}
                      aria-current={lit ? 'page' : undefined}
                      title={tooltip}
                      onClick={() => openGroup(group)}
                      onContextMenu={(event) => openGroupMenu(event, group.id)}
                    >
                      <span className={`sidebar-group-faces is-${Math.min(count, 4)}`} aria-hidden="true">
                        {count === 0 ? (
                          <svg className="sidebar-chat-icon" viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinejoin="round">
                            <path d="M4 5.5h16v10H9l-5 4v-14z" />
                          </svg>
                        ) : (
                          group.members.slice(0, 4).map((member) => {
                            const slug = memberSlug(member);
                            return <Avatar key={member} agent={ordered.find((a) => a.slug === slug) ?? null} size={size} />;
                          })
                        )}
                      </span>
                      <span className="sidebar-group-text">
                        <span className="sidebar-group-name">{group.name}</span>
                        {wide && <span className="sidebar-group-count">{countText}</span>}
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          </>
        )}
      </div>

      <footer className="sidebar-footer">
        {error && (
          <p className="sidebar-error" role="alert">
            {error}
          </p>
        )}
        <button type="button" className="sidebar-footer-button" aria-label="New" title="New agent or group" aria-haspopup="menu" onClick={openNewMenu}>
          <svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
            <path d="M12 5v14M5 12h14" />
          </svg>
          {wide && <span>New agent or group</span>}
        </button>
        <button
          type="button"
          className="sidebar-footer-button"
          title="Settings"
          aria-label="Settings"
          onClick={() => useChatStore.getState().setSettingsOpen(true)}
        >
          <svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
            <circle cx="12" cy="12" r="3" />
            <path d="M19.4 15a1.7 1.7 0 00.3 1.8l.1.1a2 2 0 11-2.8 2.8l-.1-.1a1.7 1.7 0 00-1.8-.3 1.7 1.7 0 00-1 1.5V21a2 2 0 11-4 0v-.1a1.7 1.7 0 00-1.1-1.5 1.7 1.7 0 00-1.8.3l-.1.1a2 2 0 11-2.8-2.8l.1-.1a1.7 1.7 0 00.3-1.8 1.7 1.7 0 00-1.5-1H3a2 2 0 110-4h.1a1.7 1.7 0 001.5-1.1 1.7 1.7 0 00-.3-1.8l-.1-.1a2 2 0 112.8-2.8l.1.1a1.7 1.7 0 001.8.3H9a1.7 1.7 0 001-1.5V3a2 2 0 114 0v.1a1.7 1.7 0 001 1.5 1.7 1.7 0 001.8-.3l.1-.1a2 2 0 112.8 2.8l-.1.1a1.7 1.7 0 00-.3 1.8V9a1.7 1.7 0 001.5 1H21a2 2 0 110 4h-.1a1.7 1.7 0 00-1.5 1z" />
          </svg>
          {wide && <span>Settings</span>}
        </button>
      </footer>

      <div className="visually-hidden" aria-live="polite">
        {announcement}
      </div>

      {agentMenu && menuAgent && (
        <ContextMenu label={`${menuAgent.name} actions`} x={agentMenu.x} y={agentMenu.y} items={agentMenuItems} onClose={() => setAgentMenu(null)} />
      )}
      {newMenu && (
        <ContextMenu
          label="New"
          x={newMenu.x}
          y={newMenu.y}
          onClose={() => setNewMenu(null)}
          items={[
            ...(onCreateAgent
              ? [
                  {
                    key: 'agent',
                    label: 'New agent',
                    onSelect: () => {
                      setNewMenu(null);
                      setNewAgentOpen(true);
                    },
                  },
                ]
              : []),
            { key: 'group', label: 'New group', onSelect: () => openGroupDialog('create', null) },
          ]}
        />
      )}
      {groupMenu && menuGroup && (
        <ContextMenu
          label={`${menuGroup.name} actions`}
          className="is-group"
          x={groupMenu.x}
          y={groupMenu.y}
          heading={groupMenu.view === 'remove' ? `Remove from ${menuGroup.name}` : undefined}
          items={groupMenuItems}
          onClose={() => setGroupMenu(null)}
        />
      )}
      {groupDialog && (
        <GroupDialog
          mode={groupDialog.mode}
          group={dialogGroup}
          agents={ordered}
          onSubmit={(changes) => submitGroup(groupDialog.mode, dialogGroup, changes)}
          onClose={() => setGroupDialog(null)}
        />
      )}
      {confirmDelete && (
        <ConfirmDialog
          title={`Delete ${confirmDelete.name}?`}
          body="This closes the group’s room and everything said in it stops being a place you can go back to. The agents themselves are untouched — they keep their own chats and their own memory. There is no undo."
          confirmLabel="Delete group"
          danger
          onConfirm={() => void deleteGroup(confirmDelete)}
          onCancel={() => setConfirmDelete(null)}
        />
      )}
      {onCreateAgent && <NewAgentDialog isOpen={newAgentOpen} onClose={() => setNewAgentOpen(false)} onCreate={onCreateAgent} />}
    </nav>
  );
}
