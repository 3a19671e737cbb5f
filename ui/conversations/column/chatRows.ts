// An agent's desktop chats in the column: the main chat pinned on top, the others listed ten at a
// time, archived ones folded away; titles, subtitles and the marks each row carries.

import type { ChatRow } from '../../foundation/api/types';
import { chatKeyOf } from '../store/chatKeys';
import type { ArchivedChat, ChatData } from '../store/types';

export const CHAT_ROWS_SHOWN = 10;

export const isMainChatRow = (row: ChatRow): boolean => row.live === true && row.home === true;

export function chatRowTitle(row: ChatRow): string {
  if (isMainChatRow(row) && !row.renamed) return 'Main session';
  return row.title?.trim() || 'Untitled chat';
}

export function chatRowSubtitle(row: ChatRow, agent: { mainHumanOnTelegram?: boolean } | undefined): string | null {
  if (!row.live) return 'Read-only';
  if (isMainChatRow(row) && agent?.mainHumanOnTelegram) return 'Also your Telegram DM';
  return null;
}

/** The chat key a live row writes to, or null for a row that cannot be written to (or names no desktop chat). */
export function liveChatRowKey(agentId: string, row: ChatRow): string | null {
  if (!row.live) return null;
  try {
    return chatKeyOf(agentId, row.session_slug);
  } catch {
    return null;
  }
}

/** The main chat first, the others in the service's order. */
export function pinMainSession(rows: readonly ChatRow[]): ChatRow[] {
  const main = rows.filter(isMainChatRow);
  return [...main, ...rows.filter((row) => !isMainChatRow(row))];
}

export const isArchivedChatRow = (row: ChatRow): boolean => row.archived === true;

/** Splits the non-main rows into the listed and the archived ones. */
export function splitArchivedChatRows(rows: readonly ChatRow[]): { listed: ChatRow[]; archived: ChatRow[] } {
  const rest = rows.filter((row) => !isMainChatRow(row));
  return { listed: rest.filter((row) => !isArchivedChatRow(row)), archived: rest.filter(isArchivedChatRow) };
}

/** The listed rows on show: ten until the user asks for all. */
export function visibleChatRows(listed: readonly ChatRow[], showAll: boolean): readonly ChatRow[] {
  return showAll ? listed : listed.slice(0, CHAT_ROWS_SHOWN);
}

/** The row of what is on screen: an open archived chat, else the live row of the agent's active chat. */
export function selectedChatRowId(
  rows: readonly ChatRow[],
  agentId: string,
  activeChatKey: string,
  archived: ArchivedChat | null,
): string | null {
  if (archived && archived.agentId === agentId) return archived.instanceId;
  return rows.find((row) => liveChatRowKey(agentId, row) === activeChatKey)?.id ?? null;
}

type Pending = Pick<ChatData, 'agentPendingPermissions' | 'agentPendingLimitFallbacks'>;

/** The chat has a question waiting for the user. */
export function chatKeyWaiting(key: string | null, pending: Pending): boolean {
  if (!key) return false;
  const hasAny = (map: Record<string, unknown> | undefined) => !!map && Object.keys(map).length > 0;
  return hasAny(pending.agentPendingPermissions[key]) || hasAny(pending.agentPendingLimitFallbacks[key]);
}

export function chatRowRunning(row: ChatRow, key: string | null, thinking: ChatData['agentThinking']): boolean {
  if (row.running) return true;
  return row.live === true && key !== null && thinking[key] === true;
}

/** What the chat view needs to show a chat that can no longer be written to. */
export function archivedChatSession(agentId: string, row: ChatRow): ArchivedChat {
  return { agentId, instanceId: row.id, conversationId: row.conversation_id ?? '', title: chatRowTitle(row) };
}

/** "Show 1 archived chat", "Show 3 archived chats". */
export function archivedToggleLabel(count: number, open: boolean): string {
  return open ? 'Hide archived chats' : `Show ${count} archived chat${count === 1 ? '' : 's'}`;
}
