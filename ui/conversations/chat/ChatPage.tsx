import { lazy, Suspense, useEffect } from 'react';
import { AgentSidebar } from '../../agents/sidebar/AgentSidebar';
import { warmChatFaces } from '../../assets/warmFaces';
import { useTolveConnection } from '../../foundation/connection';
import { useColumnPlacement } from '../column/columnPlacement';
import { ConversationsColumn } from '../column/ConversationsColumn';
import { useChatStore } from '../store/useChatStore';
import { ChatView } from './ChatView';
import { useWindowFileDropGuard } from './DropZone';
import { useTaskbarAttention } from './useTaskbarAttention';
import './chat.css';

// The settings load when they are first opened, not with the chat.
const SettingsFrame = lazy(() => import('../../agents/settings/SettingsFrame'));

export interface ChatPageProps {
  /** The page may be built before it is shown: its connection starts once this settles. */
  opened?: Promise<void>;
}

/** The main screen: the agent sidebar, the agent's conversations column and the chat's main column. */
export function ChatPage({ opened }: ChatPageProps) {
  const connection = useTolveConnection({ opened });
  useEffect(() => {
    if (opened) void opened.then(() => warmChatFaces());
    else warmChatFaces();
  }, [opened]);
  const settingsOpen = useChatStore((s) => s.settingsOpen);
  useTaskbarAttention();
  useWindowFileDropGuard();
  const column = useColumnPlacement();
  const agent = connection.activeAgent;
  return (
    <div className="chat-page">
      <AgentSidebar onSwitchAgent={connection.handleSwitchAgent} onCreateAgent={connection.handleCreateAgent} />
      {column.placement !== 'hidden' && agent && (
        <ConversationsColumn
          key={agent.id}
          agentId={agent.id}
          agentName={agent.name}
          agent={agent}
          variant={column.placement}
          onClose={column.hide}
          onDeleteChat={connection.deleteChat}
        />
      )}
      <ChatView connection={connection} />
      {settingsOpen && (
        <Suspense fallback={null}>
          <SettingsFrame
            isOpen
            onClose={() => useChatStore.getState().setSettingsOpen(false)}
            activeAgentId={connection.activeAgentId}
            connected={connection.connected}
            authSignedOut={connection.authSignedOut}
            authMessage={connection.authMessage}
            signingIn={connection.signingIn}
            onClaudeLogin={connection.handleClaudeLogin}
            onDeleteAgent={connection.handleDeleteAgent}
          />
        </Suspense>
      )}
    </div>
  );
}
