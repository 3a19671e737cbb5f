import { lazy, Suspense } from 'react';
import './frame.css';

type ChatPageModule = { default: typeof import('../../conversations/chat/ChatPage').ChatPage };
let chatPageModule: Promise<ChatPageModule> | null = null;

/**
 * Starts loading the chat page's code, once. The chat page is the largest part of the interface:
 * the start-up screens do not wait for it, but the gate starts fetching and compiling it while it
 * checks the service, so the chat is ready to paint when the checks pass.
 */
export function preloadChatPage(): Promise<ChatPageModule> {
  chatPageModule ??= import('../../conversations/chat/ChatPage').then(
    (m) => ({ default: m.ChatPage }),
    (error: unknown) => {
      // The next call (the chat page itself, when it is shown) tries again.
      chatPageModule = null;
      throw error;
    },
  );
  return chatPageModule;
}

const ChatPage = lazy(preloadChatPage);

/** What the start-up gate shows once it has passed: the chat page. */
export function GateChat() {
  return (
    <Suspense fallback={<div className="chat-page" data-gate-state="chat" aria-busy="true" />}>
      <ChatPage />
    </Suspense>
  );
}
