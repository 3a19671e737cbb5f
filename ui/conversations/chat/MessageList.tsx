import { elementScroll, useVirtualizer, type VirtualizerOptions } from '@tanstack/react-virtual';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, type ReactNode, type RefObject } from 'react';
import Avatar from '../../beings/Avatar';
import { usePrefersReducedMotion } from '../../beings/reducedMotion';
import type { HistoryView } from '../../foundation/connection/types';
import type { AgentRecord } from '../store/agentRecord';
import type { PendingLimitFallback, PendingPermission } from '../store/types';
import { planCardMessageId } from '../timeline/buildTimeline';
import type { ChatMessage } from '../timeline/types';
import { LimitFallbackCard, PermissionCard } from './DecisionCards';
import { MessageBubble } from './MessageBubble';
import { estimateRowHeight } from './rowEstimate';
import { createThrottle, followsAfterScroll, glidesToEnd, isNearEnd, type ListShape } from './scroll';

/** Above this many messages only those on screen are drawn. */
export const VIRTUAL_FROM = 300;

export interface MessageListProps {
  chatKey: string;
  agentId: string;
  agent: AgentRecord | undefined;
  messages: readonly ChatMessage[];
  thinking: boolean;
  permissions: readonly PendingPermission[];
  limits: readonly PendingLimitFallback[];
  forceScrollCounter: number;
  attentionScrollCounter: number;
  /** Whether the service holds older messages of this chat, and their loading. */
  history: HistoryView;
  onLoadOlder: () => void;
}

/** A scroll position past the end of any list; the browser clamps it to the real end. */
const PAST_THE_END = 1e9;

/** Scrolled this close to the top, the list asks for older messages. */
export const LOAD_OLDER_PX = 240;

const browserTimers = {
  now: () => performance.now(),
  set: (run: () => void, ms: number) => window.setTimeout(run, ms),
  clear: (handle: unknown) => window.clearTimeout(handle as number),
};

function ThinkingBubble({ agent }: { agent: AgentRecord | undefined }) {
  return (
    <article className="message is-assistant is-left is-placeholder" aria-live="polite">
      <header className="message-head">
        <Avatar agent={agent} size={22} />
        <span className="message-author">{agent?.name || 'Agent'}</span>
        <span className="working-status">
          <span className="working-dot pulse" aria-hidden="true" />
          Working
        </span>
      </header>
      <div className="typing-dots" aria-hidden="true">
        <span />
        <span />
        <span />
      </div>
    </article>
  );
}

/** The line above the oldest message: older messages to load, their loading, or why it failed. */
function EarlierMessages({ history, onLoadOlder }: { history: HistoryView; onLoadOlder: () => void }) {
  if (history.loading) {
    return (
      <div className="history-more" role="status">
        <span className="working-dot pulse" aria-hidden="true" />
        Loading earlier messages…
      </div>
    );
  }
  if (history.error !== null) {
    return (
      <div className="history-more is-error" role="alert">
        Couldn’t load earlier messages: {history.error}
        <button type="button" className="button button--small button--quiet" onClick={() => onLoadOlder()}>
          Try again
        </button>
      </div>
    );
  }
  if (!history.hasOlder) return null;
  return (
    <div className="history-more">
      <button type="button" className="button button--small button--quiet" onClick={() => onLoadOlder()}>
        Load earlier messages
      </button>
    </div>
  );
}

// The list asks for every unmeasured row's guess whenever a size changes, and a chat opened again
// asks for all of them: each message's guess is kept for as long as the message itself.
const guesses = new WeakMap<ChatMessage, number>();

/**
 * Scrolls the list for the virtualizer. A correction for a row measured above the view moves the
 * list from where it is now, not from where the virtualizer last saw it: a position the page set
 * itself (following the end, keeping the reading place, a benchmark's scroll) is seen only at the
 * next scroll event, after the rows of that frame were measured, and a correction from the older
 * position would undo it.
 */
const scrollFromWhereTheListIs: VirtualizerOptions<HTMLDivElement, Element>['scrollToFn'] = (offset, options, virtualizer) => {
  const element = virtualizer.scrollElement;
  elementScroll(element && options.adjustments ? element.scrollTop : offset, options, virtualizer);
};

function VirtualRows({
  scroller,
  messages,
  render,
}: {
  scroller: RefObject<HTMLDivElement | null>;
  messages: readonly ChatMessage[];
  render: (message: ChatMessage) => ReactNode;
}) {
  const estimateSize = (index: number) => {
    const message = messages[index]!;
    let guess = guesses.get(message);
    if (guess === undefined) {
      guess = estimateRowHeight(message);
      guesses.set(message, guess);
    }
    return guess;
  };
  // A new key function makes the list lay out every row's place again: one per list of messages.
  const getItemKey = useCallback((index: number) => messages[index]!.id, [messages]);
  const virtualizer = useVirtualizer({
    count: messages.length,
    getScrollElement: () => scroller.current,
    estimateSize,
    overscan: 8,
    // Rows are drawn on the first pass, before the list has been measured.
    initialRect: { width: 720, height: 800 },
    getItemKey,
    scrollToFn: scrollFromWhereTheListIs,
    // A row that grows (the streaming reply) or a scroll that keeps the same rows on screen moves
    // rows and sets the list's height in place, without drawing the list again: each streamed
    // piece is then one commit, not two.
    directDomUpdates: true,
    directDomUpdatesMode: 'position',
  });
  return (
    <div className="virtual-rows" ref={virtualizer.containerRef} style={{ position: 'relative' }}>
      {virtualizer.getVirtualItems().map((item) => (
        <div
          key={item.key}
          data-index={item.index}
          ref={virtualizer.measureElement}
          className="virtual-row"
          style={{ position: 'absolute', left: 0, width: '100%' }}
        >
          {render(messages[item.index]!)}
        </div>
      ))}
    </div>
  );
}

/** The active chat's messages, its open questions and the working placeholder, following the end while the user is there. */
export function MessageList(props: MessageListProps) {
  const { chatKey, agentId, agent, messages, thinking, permissions, limits } = props;
  const scroller = useRef<HTMLDivElement>(null);
  const nearEnd = useRef(true);
  const lastTop = useRef(0);
  const reducedMotion = usePrefersReducedMotion();
  // The list's size and place, noted where the layout is already fresh (a scroll, a resize), never
  // by forcing one on every commit while a reply streams.
  const shape = useRef<ListShape | null>(null);
  const planMessageId = useMemo(() => planCardMessageId(messages), [messages]);
  const replyStarted = useMemo(() => messages.some((m) => m.role === 'assistant' && m.streaming), [messages]);

  // The target is past any end and the browser stops at the real one, so the end's position is
  // never read: reading it forces a layout of the half-drawn list on every streamed piece. How far
  // away the end is comes from the list's shape as last noted where the layout was fresh.
  const toEnd = (smooth: boolean) => {
    const element = scroller.current;
    if (!element) return;
    if (typeof element.scrollTo === 'function') {
      const glide = smooth && !reducedMotion && shape.current !== null && glidesToEnd(shape.current);
      element.scrollTo({ top: PAST_THE_END, behavior: glide ? 'smooth' : 'auto' });
    } else {
      element.scrollTop = PAST_THE_END;
    }
  };
  const toEndRef = useRef(toEnd);
  toEndRef.current = toEnd;

  // Following scrolls in the next frame's own layout pass rather than in the task that changed the
  // list, where it would force one more layout. A follow asked for while the user was at the end
  // is dropped when they have scrolled away since: delivered up to 100 ms later, it would carry
  // them back down.
  const follow = useMemo(() => {
    let frame: number | null = null;
    const throttle = createThrottle(
      () => {
        if (frame !== null) return;
        frame = window.requestAnimationFrame(() => {
          frame = null;
          if (nearEnd.current) toEndRef.current(true);
        });
      },
      100,
      browserTimers,
    );
    return {
      request: throttle.request,
      cancel() {
        throttle.cancel();
        if (frame !== null) window.cancelAnimationFrame(frame);
        frame = null;
      },
    };
  }, []);
  useEffect(() => () => follow.cancel(), [follow]);

  // A new chat, and the first messages of one, open at the end.
  const hasMessages = messages.length > 0;
  useEffect(() => {
    nearEnd.current = true;
    const timer = window.setTimeout(() => toEndRef.current(false), 30);
    return () => window.clearTimeout(timer);
  }, [chatKey]);
  useEffect(() => {
    if (!hasMessages) return;
    const timer = window.setTimeout(() => toEndRef.current(false), 50);
    return () => window.clearTimeout(timer);
  }, [hasMessages]);

  const firstForce = useRef(props.forceScrollCounter);
  useEffect(() => {
    if (props.forceScrollCounter === firstForce.current) return;
    if (nearEnd.current) toEndRef.current(true);
  }, [props.forceScrollCounter]);
  const firstAttention = useRef(props.attentionScrollCounter);
  useEffect(() => {
    if (props.attentionScrollCounter === firstAttention.current) return;
    nearEnd.current = true;
    toEndRef.current(true);
  }, [props.attentionScrollCounter]);

  useLayoutEffect(() => {
    if (nearEnd.current) follow.request();
  }, [messages, thinking, permissions, limits, follow]);

  // Older messages put in front must not move what the user is reading: the list keeps its
  // distance from the end across the change, as its shape was last noted.
  const firstId = useRef<string | undefined>(undefined);
  const noteShape = () => {
    const element = scroller.current;
    if (element) shape.current = { scrollHeight: element.scrollHeight, scrollTop: element.scrollTop, clientHeight: element.clientHeight };
  };
  useLayoutEffect(() => {
    const element = scroller.current;
    const before = shape.current;
    const previousFirst = firstId.current;
    firstId.current = messages[0]?.id;
    if (previousFirst === firstId.current) return;
    if (element && before && !nearEnd.current && messages.some((m) => m.id === previousFirst)) {
      element.scrollTop = before.scrollTop + (element.scrollHeight - before.scrollHeight);
    }
    noteShape();
  });

  const { history, onLoadOlder } = props;
  // Only the user's own way up asks: the list's smooth scroll to the end starts from the top too.
  const nearTopLoads = (top: number, previousTop: number) => {
    if (top < previousTop && top <= LOAD_OLDER_PX && history.hasOlder && !history.loading && history.error === null) onLoadOlder();
  };

  // Content also grows without a store change: fonts and images arrive, charts draw, groups open.
  const column = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = column.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      noteShape();
      if (nearEnd.current) follow.request();
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [follow, hasMessages]);

  const render = (message: ChatMessage) => (
    <MessageBubble message={message} agentConfig={agent} planMessageId={planMessageId} />
  );

  // Notices alone ("Connected", "New session started") leave a chat empty.
  const empty = !thinking && permissions.length === 0 && limits.length === 0 && !messages.some((m) => m.role !== 'system');
  if (empty) {
    return (
      <div className="message-list is-empty" ref={scroller}>
        <div className="chat-empty">
          <Avatar agent={agent} size={96} centerOnBody />
          <h2>What should {agent?.name || 'your agent'} work on?</h2>
          {messages.length > 0 && (
            <div className="chat-empty-notices">
              {messages.slice(-3).map((message) => (
                <MessageBubble key={message.id} message={message} agentConfig={agent} />
              ))}
            </div>
          )}
        </div>
      </div>
    );
  }

  return (
    <div
      className="message-list"
      ref={scroller}
      role="log"
      aria-label="Messages"
      // A stop of its own, so the keys scroll the history even where no message holds a control.
      tabIndex={0}
      onScroll={(event) => {
        const element = event.currentTarget;
        const previousTop = lastTop.current;
        nearEnd.current = followsAfterScroll(nearEnd.current, {
          top: element.scrollTop,
          previousTop,
          nearEnd: isNearEnd(element),
        });
        lastTop.current = element.scrollTop;
        noteShape();
        nearTopLoads(element.scrollTop, previousTop);
      }}
    >
      <div className="message-column" ref={column}>
        <EarlierMessages history={history} onLoadOlder={onLoadOlder} />
        {messages.length > VIRTUAL_FROM ? (
          <VirtualRows scroller={scroller} messages={messages} render={render} />
        ) : (
          messages.map((message) => <MessageBubble key={message.id} message={message} agentConfig={agent} planMessageId={planMessageId} />)
        )}
        {permissions.map((request) => (
          <PermissionCard key={request.tool_use_id} agentId={agentId} chatKey={chatKey} request={request} agentConfig={agent} />
        ))}
        {limits.map((request) => (
          <LimitFallbackCard key={request.request_id} agentId={agentId} chatKey={chatKey} request={request} agentConfig={agent} />
        ))}
        {thinking && !replyStarted && <ThinkingBubble agent={agent} />}
      </div>
    </div>
  );
}
