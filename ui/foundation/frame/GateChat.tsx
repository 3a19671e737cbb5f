import { memo, useLayoutEffect, useState, type ComponentType, type ReactNode } from 'react';
import type { ChatPageProps } from '../../conversations/chat/ChatPage';
import './frame.css';

type ChatPageView = ComponentType<ChatPageProps>;
let chatPageCode: Promise<ChatPageView> | null = null;
/** The chat page once its code has loaded, so a page mounted later draws it straight away. */
let loadedChatPage: ChatPageView | null = null;

/**
 * Loads the chat page's code, once. The chat page is the largest part of the interface: the
 * start-up screens do not wait for it, but the gate loads it while it checks the service, so the
 * chat is ready to paint when the checks pass.
 */
function loadChatPage(): Promise<ChatPageView> {
  chatPageCode ??= import('../../conversations/chat/ChatPage').then(
    // Memoised: the gate opening the page it prepared does not render it again.
    (m) => (loadedChatPage = memo(m.ChatPage)),
    (error: unknown) => {
      // The next call tries again.
      chatPageCode = null;
      throw error;
    },
  );
  return chatPageCode;
}

/**
 * The chat page's code, loaded from the first commit on. A load that fails while the page is
 * held is tried again when it is shown; one that fails then is thrown to the page's error
 * boundary. The page is kept in state rather than behind a suspense boundary: there its first
 * render ran at the low priority React gives content that arrives after its placeholder, so the
 * gate opening the page interrupted that render and built the page again. Drawn from state, it is
 * built in one go as soon as its code is in.
 */
function useChatPageView(held: boolean): ChatPageView | null {
  const [view, setView] = useState(() => loadedChatPage);
  const [failure, setFailure] = useState<{ error: unknown } | null>(null);
  // Asked for in the commit that puts up the loading screen, before the gate's first look at the
  // service goes out in that same commit: the code is read while the shell answers.
  useLayoutEffect(() => {
    if (view) return;
    let current = true;
    loadChatPage().then(
      (page) => current && setView(() => page),
      (error: unknown) => current && !held && setFailure({ error }),
    );
    return () => {
      current = false;
    };
  }, [view, held]);
  if (failure) throw failure.error;
  return view;
}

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
  const ChatPage = useChatPageView(held);
  let content: ReactNode = null;
  if (ChatPage) content = <ChatPage opened={hold.opened} />;
  else if (!held) content = <div className="chat-page" aria-busy="true" />;
  return (
    <div className="gate-chat" data-gate-state={held ? 'preparing' : 'chat'} inert={held} aria-hidden={held || undefined}>
      {content}
    </div>
  );
}
