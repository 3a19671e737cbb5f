import { useState } from 'react';
import { ConfirmDialog } from '../../agents/dialogs/ConfirmDialog';
import { clampMenu, ContextMenu, type MenuItem } from '../../agents/sidebar/ContextMenu';
import { api } from '../../foundation/api';
import type { ChatRow } from '../../foundation/api/types';
import { errorText } from '../../foundation/client/errors';
import type { AgentRecord } from '../store/agentRecord';
import { chatKeyOf, mintDeskSlug } from '../store/chatKeys';
import { activeChatKeyFor, useChatStore } from '../store/useChatStore';
import {
  CHAT_ROWS_SHOWN,
  archivedChatSession,
  archivedToggleLabel,
  chatRowTitle,
  isMainChatRow,
  liveChatRowKey,
  pinMainSession,
  selectedChatRowId,
  splitArchivedChatRows,
  visibleChatRows,
} from './chatRows';
import { ChatRowItem } from './ChatRowItem';

export interface ChatRowsProps {
  agentId: string;
  agent: AgentRecord | undefined;
  rows: readonly ChatRow[];
  error: string | null;
  /** Marks are left out while the lists may be out of date. */
  quiet: boolean;
  onChanged: () => void;
  onChosen: () => void;
  onDeleteChat: (agentId: string, row: ChatRow) => Promise<void>;
}

function leaveElsewhere() {
  const store = useChatStore.getState();
  store.setActiveRoom(null);
  store.setActiveSessionSlug(null);
  store.setActiveArchivedChat(null);
}

/** The agent's desktop chats: the main chat, the others ten at a time, archived ones folded away. */
export function ChatRows(props: ChatRowsProps) {
  const { agentId, rows } = props;
  const activeKey = useChatStore((s) => activeChatKeyFor(s, agentId));
  const archivedOpen = useChatStore((s) => s.activeArchivedChat);
  const roomOrSession = useChatStore((s) => s.activeRoomId !== null || (s.activeSessionSlug !== null && s.activeSessionSlug !== 'main'));
  const [showAll, setShowAll] = useState(false);
  const [showArchived, setShowArchived] = useState(false);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ row: ChatRow; x: number; y: number } | null>(null);
  const [deleting, setDeleting] = useState<ChatRow | null>(null);
  const [rowErrors, setRowErrors] = useState<Record<string, string>>({});

  const pinned = pinMainSession(rows);
  const main = pinned.filter(isMainChatRow);
  const { listed, archived } = splitArchivedChatRows(pinned);
  const selected = roomOrSession ? null : selectedChatRowId(pinned, agentId, activeKey, archivedOpen);
  const openArchived = archived.filter((row) => row.id === selected);

  const attempt = async (row: ChatRow, action: () => Promise<void>) => {
    setRowErrors(({ [row.id]: _gone, ...rest }) => rest);
    try {
      await action();
      props.onChanged();
    } catch (failure) {
      setRowErrors((current) => ({ ...current, [row.id]: errorText(failure) }));
    }
  };

  const open = (row: ChatRow) => {
    const store = useChatStore.getState();
    const key = liveChatRowKey(agentId, row);
    leaveElsewhere();
    if (key) store.setActiveChat(agentId, key);
    else store.setActiveArchivedChat(archivedChatSession(agentId, row));
    props.onChosen();
  };

  const archive = (row: ChatRow, archivedNow: boolean) =>
    attempt(row, async () => {
      await api.archiveChat(agentId, row.id, archivedNow);
      if (!archivedNow || row.id !== selected) return;
      const store = useChatStore.getState();
      if (liveChatRowKey(agentId, row)) store.setActiveChat(agentId, chatKeyOf(agentId, mintDeskSlug()));
      else store.setActiveArchivedChat(null);
    });

  const menuItems = (row: ChatRow): MenuItem[] => [
    { key: 'rename', label: 'Rename', onSelect: () => setRenaming(row.id) },
    row.archived
      ? { key: 'unarchive', label: 'Unarchive', onSelect: () => void archive(row, false) }
      : { key: 'archive', label: 'Archive', onSelect: () => void archive(row, true) },
    { key: 'delete', label: 'Delete…', danger: true, onSelect: () => setDeleting(row) },
  ].map((item) => ({ ...item, onSelect: () => (setMenu(null), item.onSelect()) }));

  const renderRow = (row: ChatRow) => (
    <ChatRowItem
      key={row.id}
      agentId={agentId}
      agent={props.agent}
      row={row}
      selected={row.id === selected}
      renaming={renaming === row.id}
      quiet={props.quiet}
      error={rowErrors[row.id]}
      onOpen={() => open(row)}
      onMenu={(left, bottom) => setMenu({ row, ...clampMenu(left, bottom + 4, 180, 140) })}
      onRenamed={(next) => {
        setRenaming(null);
        if (next && next !== chatRowTitle(row)) void attempt(row, () => api.renameChat(agentId, row.id, next));
      }}
    />
  );

  return (
    <section className="column-section" aria-label="Desktop chats">
      <button
        type="button"
        className="header-button column-new"
        title="Start a new chat"
        onClick={() => {
          leaveElsewhere();
          useChatStore.getState().newChat(agentId);
          props.onChosen();
          window.setTimeout(() => document.querySelector<HTMLTextAreaElement>('.composer-input')?.focus(), 0);
        }}
      >
        <span aria-hidden="true">＋</span> New conversation
      </button>
      {props.error && <p className="column-note is-error">Couldn’t load chats: {props.error}</p>}
      <ul className="column-rows">
        {main.map(renderRow)}
        {visibleChatRows(listed, showAll).map(renderRow)}
        {!showArchived && openArchived.map(renderRow)}
        {showArchived && archived.map(renderRow)}
      </ul>
      {listed.length > CHAT_ROWS_SHOWN && (
        <button type="button" className="column-toggle" onClick={() => setShowAll(!showAll)}>
          {showAll ? 'Show less' : `Show ${listed.length - CHAT_ROWS_SHOWN} more`}
        </button>
      )}
      {archived.length > 0 && (
        <button type="button" className="column-toggle" aria-expanded={showArchived} onClick={() => setShowArchived(!showArchived)}>
          {archivedToggleLabel(archived.length, showArchived)}
        </button>
      )}
      {menu && <ContextMenu label={`${chatRowTitle(menu.row)} actions`} x={menu.x} y={menu.y} items={menuItems(menu.row)} onClose={() => setMenu(null)} />}
      {deleting && (
        <ConfirmDialog
          title="Delete this chat?"
          body={<p>“{chatRowTitle(deleting)}” and everything said in it are deleted. This cannot be undone.</p>}
          confirmLabel="Delete chat"
          danger
          onCancel={() => setDeleting(null)}
          onConfirm={() => {
            const row = deleting;
            setDeleting(null);
            void attempt(row, () => props.onDeleteChat(agentId, row));
          }}
        />
      )}
    </section>
  );
}
