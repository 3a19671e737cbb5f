// Shapes of the chat state store: pending questions, staged files, rooms' live
// state and the store's fields and actions.

import type { Appearance } from '../../foundation/frame/appearance';
import type { GroupRecord, RoomRecord } from '../../foundation/api/types';
import type { ChatMessage, ToolCall } from '../timeline/types';
import type { AgentRecord } from './agentRecord';
import type { RoomTurn } from './roomTurns';

export interface PendingPermission {
  event_type: 'PermissionRequest';
  turn_id?: string;
  tool_use_id: string;
  tool_name: string;
  input_summary: string;
  tool_input: Record<string, unknown>;
  timestamp: Date;
  /** Rooms only: the agent that asks. */
  agentSlug?: string;
}

export interface PendingLimitFallback {
  event_type: 'LimitFallbackRequest';
  turn_id?: string;
  request_id: string;
  reset_hint: string | null;
  message: string;
  timestamp: Date;
}

export interface RoomLimitNotice {
  request_id: string;
  agentSlug: string;
  turn_id?: string;
  message: string;
}

export interface StagedFile {
  id: string;
  file: File;
  /** Object URL for images; revoked by whoever removes the entry before it is sent. */
  url?: string;
}

/** One line of a room's transcript. */
export interface RoomMessage {
  seq: number;
  sender: string;
  kind: 'text' | 'report' | 'system' | 'silence' | string;
  body: string;
  answer?: string;
  at: string;
}

export interface RoomLiveEntry {
  preview: string;
  toolCalls: ToolCall[];
}

export interface AgentNotify {
  hasPendingPermission: boolean;
  completionSeq: number;
  busy: boolean;
}

export interface AgentNotifyRow extends AgentNotify {
  slug: string;
}

export interface ArchivedChat {
  agentId: string;
  instanceId: string;
  conversationId: string;
  title: string;
}

export interface SettingsIntent {
  tab: string;
  [member: string]: unknown;
}

export type AgentOverride = { name?: string; emoji?: string } & Record<string, unknown>;

export type FoldKey = 'desktop' | 'telegram' | 'whatsapp' | 'rooms' | 'scheduled' | 'watching';

type PerChat<T> = Record<string, T>;
type PerAgent<T> = Record<string, T>;
type PerRoom<T> = Record<string, T>;

export interface ChatData {
  agentMessages: PerChat<ChatMessage[]>;
  activeAgentId: string;
  agentThinking: PerChat<boolean>;
  agentOrder: string[];
  agentOverrides: PerAgent<AgentOverride>;
  settingsOpen: boolean;
  settingsLastTab: string;
  settingsIntent: SettingsIntent | null;
  agentDrafts: PerChat<string>;
  agentStaged: PerChat<StagedFile[]>;
  verbose: boolean;
  streaming: boolean;
  appearance: Appearance;
  devMode: boolean;
  sessionColumnCollapsed: boolean;
  activeSessionSlug: string | null;
  sessionGroupFolded: Record<string, boolean>;
  activeArchivedChat: ArchivedChat | null;
  activeChatByAgent: PerAgent<string>;
  agentPendingPermissions: PerChat<Record<string, PendingPermission>>;
  agentNotify: PerAgent<AgentNotify>;
  agentSeenCompletion: PerAgent<number>;
  agentPendingLimitFallbacks: PerChat<Record<string, PendingLimitFallback>>;
  agentPermissionMode: PerAgent<string>;
  agentEngine: PerAgent<string>;
  agentModel: PerAgent<string>;
  agentRanModels: PerAgent<string[]>;
  agentEffort: PerAgent<string>;
  fetchedAgents: AgentRecord[];
  rooms: PerRoom<RoomRecord>;
  roomTabs: string[];
  roomTranscripts: PerRoom<RoomMessage[]>;
  roomLive: PerRoom<Record<string, RoomLiveEntry>>;
  activeRoomId: string | null;
  roomSpeakers: PerRoom<readonly RoomTurn[]>;
  roomPendingPermissions: PerRoom<Record<string, PendingPermission>>;
  roomLimitNotices: PerRoom<Record<string, RoomLimitNotice>>;
  roomDismissed: PerRoom<true>;
  roomActivity: PerRoom<number>;
  roomSeenActivity: PerRoom<number>;
  roomsSynced: boolean;
  groups: GroupRecord[];
  groupsLoaded: boolean;
}

export interface ChatActions {
  // Agents and roster
  setFetchedAgents: (list: AgentRecord[]) => void;
  setAgentOrder: (list: string[]) => void;
  getAgentBySlug: (slug: string) => AgentRecord | undefined;
  setAgentHidden: (id: string, hidden: boolean) => void;
  setActiveAgent: (id: string) => void;
  syncAgentNotify: (list: AgentNotifyRow[]) => void;
  setAgentOverride: (id: string, patch: Partial<AgentOverride>) => void;
  clearAgentOverride: (id: string) => void;
  setAgentPermissionMode: (id: string, mode: string) => void;
  setAgentEngine: (id: string, engine: string) => void;
  setAgentModel: (id: string, model: string) => void;
  setAgentEffort: (id: string, effort: string) => void;
  noteRanModel: (id: string, model: string) => void;
  seedRanModels: (id: string, models: readonly string[]) => void;
  evictAgent: (id: string) => void;
  // Chats
  setActiveChat: (agentId: string, chatKey: string) => void;
  newChat: (agentId: string) => string;
  forgetChat: (chatKey: string) => boolean;
  setThinking: (chatKey: string, thinking: boolean) => void;
  setDraft: (chatKey: string, text: string) => void;
  stageFiles: (chatKey: string, files: ReadonlyArray<File | null | undefined>) => void;
  removeStagedFile: (chatKey: string, id: string) => void;
  releaseStagedFiles: (chatKey: string, ids: readonly string[]) => void;
  // Messages
  addMessageToAgent: (chatKey: string, message: ChatMessage) => void;
  addMidTurnUserMessage: (chatKey: string, message: ChatMessage) => void;
  setSteerState: (chatKey: string, steerId: string, state: string) => void;
  updateMessageInAgent: (chatKey: string, messageId: string, content: string) => void;
  updateStreamPreviewInAgent: (chatKey: string, messageId: string, preview: string) => void;
  /**
   * Joins a streamed piece onto the message's live preview (the pending one, else the stored one)
   * with the text joining rule, through the stream-preview batcher.
   */
  appendStreamPreviewInAgent: (chatKey: string, messageId: string, piece: string) => void;
  finalizeMessageInAgent: (
    chatKey: string,
    messageId: string,
    answer?: string,
    toolTextOffsets?: Readonly<Record<string, number>>,
  ) => void;
  /** One atomic rewrite of a chat's message list; returning the same list changes nothing. */
  updateMessages: (chatKey: string, update: (messages: readonly ChatMessage[]) => readonly ChatMessage[]) => void;
  // Pending questions
  addPermissionRequest: (chatKey: string, request: PendingPermission) => void;
  removePermissionRequest: (chatKey: string, toolUseId: string) => void;
  clearPermissionRequests: (chatKey: string) => void;
  addLimitFallbackRequest: (chatKey: string, request: PendingLimitFallback) => void;
  removeLimitFallbackRequest: (chatKey: string, requestId: string) => void;
  clearLimitFallbackRequests: (chatKey: string) => void;
  // Rooms
  syncRooms: (list: readonly RoomRecord[]) => void;
  upsertRoom: (room: RoomRecord) => void;
  setActiveRoom: (roomId: string | null) => void;
  /** Shows a room again, with a tab (agent rooms) even if it was dismissed before. */
  openRoomTab: (roomId: string) => void;
  closeRoomTab: (roomId: string) => void;
  applyRoomSnapshot: (roomId: string, room: RoomRecord | null | undefined, transcript: readonly RoomMessage[]) => void;
  appendRoomMessage: (roomId: string, message: RoomMessage) => void;
  addRoomSpeaker: (roomId: string, turn: RoomTurn) => void;
  removeRoomSpeaker: (roomId: string, speaker: string) => void;
  clearRoomSpeakers: (roomId: string) => void;
  appendRoomStreamPreview: (roomId: string, agentSlug: string, text: string) => void;
  addRoomToolCall: (roomId: string, agentSlug: string, call: ToolCall) => void;
  resolveRoomToolCall: (roomId: string, agentSlug: string, match: { toolUseId?: string; name: string }) => void;
  clearRoomLive: (roomId: string, agentSlug?: string) => void;
  addRoomPermissionRequest: (roomId: string, request: PendingPermission) => void;
  removeRoomPermissionRequest: (roomId: string, toolUseId: string) => void;
  clearRoomPermissionRequests: (roomId: string) => void;
  addRoomLimitNotice: (roomId: string, notice: RoomLimitNotice) => void;
  clearRoomLimitNoticesForTurn: (roomId: string, agentSlug: string, turnId?: string) => void;
  clearRoomLimitNotices: (roomId: string) => void;
  setGroups: (list: GroupRecord[]) => void;
  // Preferences and navigation
  setSettingsOpen: (open: boolean) => void;
  setSettingsLastTab: (tab: string) => void;
  setSettingsIntent: (intent: SettingsIntent | null) => void;
  setVerbose: (on: boolean) => void;
  setStreaming: (on: boolean) => void;
  setAppearance: (appearance: Appearance) => void;
  setDevMode: (on: boolean) => void;
  setSessionColumnCollapsed: (collapsed: boolean) => void;
  setActiveSessionSlug: (slug: string | null) => void;
  setActiveArchivedChat: (chat: ArchivedChat | null) => void;
  setSessionGroupFolded: (key: string, folded: boolean) => void;
}

export type ChatState = ChatData & ChatActions;
