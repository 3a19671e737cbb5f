import { AgentSidebar } from '../../agents/sidebar/AgentSidebar';
import { useTolveConnection } from '../../foundation/connection';
import { ChatView } from './ChatView';
import { useWindowFileDropGuard } from './DropZone';
import { useTaskbarAttention } from './useTaskbarAttention';
import './chat.css';

/** The main screen: the agent sidebar, the agent's conversations column and the chat's main column. */
export function ChatPage() {
  const connection = useTolveConnection();
  useTaskbarAttention();
  useWindowFileDropGuard();
  return (
    <div className="chat-page" data-gate-state="chat">
      <AgentSidebar onSwitchAgent={connection.handleSwitchAgent} onCreateAgent={connection.handleCreateAgent} />
      {/* The agent's conversations column stands here. */}
      <ChatView connection={connection} />
    </div>
  );
}
