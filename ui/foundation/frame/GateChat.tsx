import { lazy, Suspense } from 'react';
import './frame.css';

// The chat page is the largest part of the interface; the start-up screens do not wait for it.
const ChatPage = lazy(() => import('../../conversations/chat/ChatPage').then((m) => ({ default: m.ChatPage })));

/** What the start-up gate shows once it has passed: the chat page. */
export function GateChat() {
  return (
    <Suspense fallback={<div className="chat-page" data-gate-state="chat" aria-busy="true" />}>
      <ChatPage />
    </Suspense>
  );
}
