import { lazy, memo, Suspense, useLayoutEffect, useState, type ComponentType } from 'react';
import type { ChatPageProps } from '../../conversations/chat/ChatPage';
import './frame.css';

type ChatPageModule = { default: ComponentType<ChatPageProps> };
let chatPageModule: Promise<ChatPageModule> | null = null;

/**
 * Starts loading the chat page's code, once. The chat page is the largest part of the interface:
 * the start-up screens do not wait for it, but the gate starts fetching and compiling it while it
 * checks the service, so the chat is ready to paint when the checks pass.
 */
export function preloadChatPage(): Promise<ChatPageModule> {
  chatPageModule ??= import('../../conversations/chat/ChatPage').then(
    // Memoised: the gate opening the page it prepared does not render it again.
    (m) => ({ default: memo(m.ChatPage) }),
    (error: unknown) => {
      // The next call (the chat page itself, when it is shown) tries again.
      chatPageModule = null;
      throw error;
    },
  );
  return chatPageModule;
}

const ChatPage = lazy(preloadChatPage);

/**
 * What the start-up gate shows once it has passed: the chat page. While the gate still checks the
 * service it is `held`: built and laid out behind the loading screen, hidden from sight, keys and
 * screen readers, its connection waiting. Opening it neither builds nor renders the page again: the
 * connection starts and the page is shown.
 */
export function GateChat({ held = false }: { held?: boolean }) {
  const [hold] = useState(() => {
    let open = () => {};
    const opened = new Promise<void>((resolve) => {
      open = resolve;
    });
    return { opened, open };
  });
  useLayoutEffect(() => {
    if (!held) hold.open();
  }, [held, hold]);
  return (
    <div className="gate-chat" data-gate-state={held ? 'preparing' : 'chat'} inert={held} aria-hidden={held || undefined}>
      <Suspense fallback={held ? null : <div className="chat-page" aria-busy="true" />}>
        <ChatPage opened={hold.opened} />
      </Suspense>
    </div>
  );
}
