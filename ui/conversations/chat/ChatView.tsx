import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { AgentSend } from '../composer/useComposerSend';
import { HeaderPostureControl } from '../../agents/permissions/HeaderPostureControl';
import { HeaderModelControls } from '../../agents/runtime/header/HeaderModelControls';
import { AgentStatus } from '../../agents/status/AgentStatus';
import { UpdateBanner } from '../../agents/update/UpdateBanner';
import Avatar from '../../beings/Avatar';
import type { TolveConnection } from '../../foundation/connection/types';
import { useDeploymentStore } from '../../foundation/frame/deploymentStore';
import { useColumnPlacement } from '../column/columnPlacement';
import { PullRequestStrip } from '../column/PullRequestStrip';
import { ReadOnlyContent } from '../column/ReadOnlyContent';
import { Composer } from '../composer/Composer';
import { RoomHeader } from '../rooms/RoomHeader';
import { GroupComposer, RoomContent, VanishedRoomNotice } from '../rooms/RoomPane';
import { RoomTabs } from '../rooms/RoomTabs';
import { useRoomConnection } from '../rooms/useRoomConnection';
import { activeChatKeyFor, EMPTY_PENDING, useChatStore } from '../store/useChatStore';
import type { PendingLimitFallback, PendingPermission } from '../store/types';
import { DropZone, type DropTarget } from './DropZone';
import { connectionBanner, contentKind, headerStatus, signInBanner } from './mainColumn';
import { MessageList } from './MessageList';
import { StartupCard } from './StartupCard';
import { StopControl } from './StopControl';

/** What the main column needs of the agent connection. */
export type ChatViewConnection = Pick<
  TolveConnection,
  | 'connected'
  | 'connecting'
  | 'agentNotRunning'
  | 'thinking'
  | 'messages'
  | 'activeAgentId'
  | 'activeAgent'
  | 'gate'
  | 'authSignedOut'
  | 'authMessage'
  | 'signingIn'
  | 'handleClaudeLogin'
  | 'handleSend'
  | 'handleStop'
  | 'handleSwitchAgent'
  | 'handleStartAgent'
  | 'handleEmergencyStop'
  | 'handleReEnable'
  | 'restoreText'
  | 'handleRestoreConsumed'
  | 'forceScrollCounter'
  | 'attentionScrollCounter'
  | 'history'
  | 'loadOlderHistory'
>;

function openProviders() {
  const store = useChatStore.getState();
  store.setSettingsIntent({ tab: 'providers' });
  store.setSettingsOpen(true);
}

function SignInBanner({ connection }: { connection: ChatViewConnection }) {
  const engine = useChatStore((s) => s.agentEngine[connection.activeAgentId]);
  const engines = useDeploymentStore((s) => s.engines);
  const authMode = useDeploymentStore((s) => s.authMode);
  const banner = signInBanner({
    engine,
    engines,
    authMode,
    authSignedOut: connection.authSignedOut,
    authMessage: connection.authMessage,
    signingIn: connection.signingIn,
  });
  if (!banner) return null;
  return (
    <div className="chat-banner is-attention" role="status">
      <span>{banner.text}</span>
      <button
        type="button"
        className="button button--small"
        disabled={banner.disabled}
        onClick={() => (banner.action === 'claude-login' ? void connection.handleClaudeLogin() : openProviders())}
      >
        {banner.button}
      </button>
    </div>
  );
}

interface ChatHeaderProps {
  agentId: string;
  agent: ChatViewConnection['activeAgent'];
  connected: boolean;
  onEmergencyStop: ChatViewConnection['handleEmergencyStop'];
  working: boolean;
  waiting: boolean;
  /** Called once the agent was stopped from the header, whose Stop then leaves the page. */
  onStopped: () => void;
}

/** The chat's title bar; it takes only what it shows, so a streamed piece leaves it alone. */
const ChatHeader = memo(function ChatHeader({ agentId, agent, connected, onEmergencyStop, working, waiting, onStopped }: ChatHeaderProps) {
  const column = useColumnPlacement();
  const status = headerStatus({ connected, working, waiting });
  // The service's own flag covers work outside this chat (a routine, another channel).
  const busyElsewhere = useChatStore((s) => s.agentNotify[agentId]?.busy === true);
  // Collapsing the side column takes its « away with the focus: the focus goes to the button that reopens it.
  const opener = useRef<HTMLButtonElement>(null);
  const placementBefore = useRef(column.placement);
  useEffect(() => {
    const focusLost = document.activeElement === null || document.activeElement === document.body;
    if (placementBefore.current === 'side' && column.placement === 'hidden' && focusLost) opener.current?.focus();
    placementBefore.current = column.placement;
  }, [column.placement]);
  return (
    <header className="chat-header">
      {/* Stays while the overlay is open, so closing the overlay gives the focus back to it. */}
      {column.placement !== 'side' && (
        <button
          ref={opener}
          type="button"
          className="header-button"
          title="Show this agent’s conversations on every channel"
          aria-expanded={column.placement === 'overlay'}
          onClick={column.show}
        >
          Conversations
        </button>
      )}
      <Avatar agent={agent} size={32} />
      <div className="chat-header-title">
        <h1>{agent?.name || 'Agent'}</h1>
        {status === 'disconnected' ? (
          <AgentStatus status="error" text="Disconnected" />
        ) : (
          <AgentStatus status={status} />
        )}
      </div>
      <div className="chat-header-actions">
        {agent && <HeaderPostureControl slug={agent.slug} name={agent.name} />}
        {agent && <HeaderModelControls slug={agent.slug} />}
        {agent && (
          <StopControl
            agentName={agent.name}
            // An idle agent has nothing running to stop from here.
            hidden={!working && !waiting && !busyElsewhere}
            disabled={!connected}
            onStop={async () => {
              await onEmergencyStop(agent.slug);
              onStopped();
            }}
          />
        )}
      </div>
    </header>
  );
});

const listOf = <T,>(map: Readonly<Record<string, T>> | undefined): T[] => Object.values(map ?? EMPTY_PENDING) as T[];

/** The main column: banners, the chat header, the content area the stores choose, and the composer. */
export function ChatView({ connection }: { connection: ChatViewConnection }) {
  const agentId = connection.activeAgentId;
  const agent = connection.activeAgent;
  const rooms = useRoomConnection();
  const chatKey = useChatStore((s) => activeChatKeyFor(s, agentId));
  const activeRoomId = useChatStore((s) => s.activeRoomId);
  const activeRoom = useChatStore((s) => (s.activeRoomId ? s.rooms[s.activeRoomId] : undefined));
  const activeSessionSlug = useChatStore((s) => s.activeSessionSlug);
  const archived = useChatStore((s) => s.activeArchivedChat);
  const permissionMap = useChatStore((s) => s.agentPendingPermissions[chatKey]);
  const limitMap = useChatStore((s) => s.agentPendingLimitFallbacks[chatKey]);
  const permissions = useMemo(() => listOf<PendingPermission>(permissionMap), [permissionMap]);
  const limits = useMemo(() => listOf<PendingLimitFallback>(limitMap), [limitMap]);
  const streamingAny = useMemo(() => connection.messages.some((m) => m.streaming), [connection.messages]);
  const generating = connection.thinking || streamingAny;
  // Kept the same across renders, so the composer is not drawn again for every streamed piece.
  const { handleSend } = connection;
  const sendFromComposer = useCallback<AgentSend>(
    async (...args) => {
      // A text that did not reach the agent goes back into the box, with the reason.
      if (!(await handleSend(...args))) throw new Error('The agent is not connected.');
    },
    [handleSend],
  );
  const waiting = permissions.length > 0 || limits.length > 0;
  // After a stop from the header the focus goes to the start-up card's action that stands in its place.
  const [cardTakesFocus, setCardTakesFocus] = useState(false);
  const takeCardFocus = useCallback(() => setCardTakesFocus(true), []);

  const kind = contentKind({
    activeRoomId,
    activeSessionSlug,
    archivedChatAgentId: archived?.agentId ?? null,
    activeAgentId: agentId,
    agentNotRunning: connection.agentNotRunning,
  });
  const banner = connectionBanner({ ...connection, hasAgent: agent != null });
  const name = agent?.name || 'the agent';
  const dropTarget: DropTarget =
    kind === 'room'
      ? { kind: 'room', group: activeRoom?.kind === 'group', agentName: name }
      : kind === 'read-only' || kind === 'archived'
        ? { kind: 'read-only', agentName: name }
        : { kind: 'stage', stage: (files) => useChatStore.getState().stageFiles(chatKey, files) };

  const openAgentChat = (slug: string) => {
    useChatStore.getState().setActiveRoom(null);
    connection.handleSwitchAgent(slug);
  };

  let content;
  switch (kind) {
    case 'room':
      content = <RoomContent roomId={activeRoomId!} onOpenAgentChat={openAgentChat} />;
      break;
    case 'read-only':
    case 'archived':
      content = <ReadOnlyContent kind={kind} agentId={agentId} agent={agent} />;
      break;
    case 'startup':
      content = (
        <div className="chat-startup">
          <StartupCard
            agent={agent}
            gate={connection.gate}
            onStart={() => connection.handleStartAgent(agent?.slug ?? agentId)}
            onReEnable={() => connection.handleReEnable(agent?.slug ?? agentId)}
            takeFocus={cardTakesFocus}
            onFocusTaken={() => setCardTakesFocus(false)}
          />
        </div>
      );
      break;
    case 'messages':
      content = (
        <MessageList
          chatKey={chatKey}
          agentId={agentId}
          agent={agent}
          messages={connection.messages}
          thinking={connection.thinking}
          permissions={permissions}
          limits={limits}
          forceScrollCounter={connection.forceScrollCounter}
          attentionScrollCounter={connection.attentionScrollCounter}
          history={connection.history}
          onLoadOlder={connection.loadOlderHistory}
        />
      );
  }

  const showComposer = kind === 'messages' || kind === 'startup';
  return (
    <main className="chat-main" aria-label="Chat">
      <SignInBanner connection={connection} />
      <UpdateBanner />
      {banner && (
        <div className={`chat-banner${connection.connecting ? '' : ' is-error'}`} role="status">
          {banner}
        </div>
      )}
      {kind === 'room' && activeRoom ? (
        <RoomHeader
          room={activeRoom}
          agent={agent}
          agentConnected={connection.connected}
          roomConnected={rooms.roomConnected}
          onStopAgent={connection.handleEmergencyStop}
          onTerminate={rooms.terminateRoom}
          onStopTurns={rooms.stopRoomTurns}
          onNewGroupChat={rooms.newGroupChat}
        />
      ) : (
        <ChatHeader
          agentId={agentId}
          agent={agent}
          connected={connection.connected}
          onEmergencyStop={connection.handleEmergencyStop}
          working={generating}
          waiting={waiting}
          onStopped={takeCardFocus}
        />
      )}
      {(kind === 'messages' || kind === 'startup') && <PullRequestStrip agentId={agentId} chatKey={chatKey} messages={connection.messages} />}
      <RoomTabs onTerminate={rooms.terminateRoom} onDismiss={rooms.dismissRoom} />
      {rooms.vanished && <VanishedRoomNotice vanished={rooms.vanished} onDismiss={rooms.clearVanished} />}
      <DropZone target={dropTarget} className="chat-content">
        {content}
      </DropZone>
      {kind === 'room' && activeRoom?.kind === 'group' && <GroupComposer room={activeRoom} onStopTurns={rooms.stopRoomTurns} />}
      {showComposer && (
        <div className="chat-composer">
          <Composer
            onSend={sendFromComposer}
            onStop={connection.handleStop}
            disabled={!connection.connected}
            isGenerating={generating}
            restoreText={connection.restoreText}
            onRestoreConsumed={connection.handleRestoreConsumed}
            agentConfig={agent}
            activeAgentId={agentId}
          />
        </div>
      )}
    </main>
  );
}
