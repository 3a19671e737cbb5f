import { memo, useState } from 'react';
import Avatar from '../../beings/Avatar';
import { useRowRenderNote } from '../../foundation/bench/rowRenders';
import type { AgentRecord } from '../store/agentRecord';
import { useChatStore } from '../store/useChatStore';
import type { ChatMessage, MessageAttachment } from '../timeline/types';
import { DelegationCard } from './DelegationCard';
import { Markdown } from './markdown/Markdown';
import { useCopy } from './markdown/CodeBlock';
import { messageParts, type MessagePart } from './messageParts';
import { PlanCard, PlanUpdateLine } from './PlanCard';
import { isSilentReply } from './silentReply';
import { WorkGroup } from './WorkGroup';

const LEADING_PICTOGRAPH = /^\p{Extended_Pictographic}[\p{Emoji_Modifier}\u{FE0F}\u{200D}\p{Extended_Pictographic}]*\s?/u;

// One formatter for every message: `toLocaleTimeString` builds a new one on each call, which made
// the time the dearest part of drawing a row while a long chat scrolls.
const CLOCK = new Intl.DateTimeFormat([], { hour: '2-digit', minute: '2-digit' });

export function clockTime(timestamp: Date | string | number): string {
  const date = new Date(timestamp);
  return Number.isNaN(date.getTime()) ? '' : CLOCK.format(date);
}

const STEER_LINES: Record<string, string> = {
  taken: 'Read while working',
  left: 'Will answer next',
  error: 'This may not have reached the agent. Send it again if you don’t get an answer.',
};

export function steerLine(steer: NonNullable<ChatMessage['steer']>): string | null {
  if (steer.state === 'waiting') return steer.mode === 'interrupt' ? 'Stopping to read this…' : 'Waiting for the next step…';
  return STEER_LINES[steer.state] ?? null;
}

function SystemLine({ message }: { message: ChatMessage }) {
  const icon = message.variant === 'billing' ? '💳' : message.variant === 'warning' ? '⚠' : 'ℹ';
  return (
    <div className={`system-line${message.variant ? ` is-${message.variant}` : ''}`} role="status">
      <span className="system-line-icon" aria-hidden="true">
        {icon}
      </span>
      <span>{message.content.replace(LEADING_PICTOGRAPH, '')}</span>
    </div>
  );
}

function Attachment({ attachment }: { attachment: MessageAttachment }) {
  const [broken, setBroken] = useState(false);
  if (attachment.type.startsWith('image/') && attachment.previewUrl && !broken) {
    return (
      <img className="attachment-image" src={attachment.previewUrl} alt={attachment.filename} onError={() => setBroken(true)} />
    );
  }
  return (
    <span className="file-chip">
      <span aria-hidden="true">📄</span> {attachment.filename}
    </span>
  );
}

function Attachments({ list }: { list: readonly MessageAttachment[] | undefined }) {
  if (!list || list.length === 0) return null;
  return (
    <div className="attachments">
      {list.map((a, i) => (
        <Attachment key={`${a.filename}-${i}`} attachment={a} />
      ))}
    </div>
  );
}

function WorkingStatus() {
  return (
    <span className="working-status">
      <span className="working-dot pulse" aria-hidden="true" />
      Working
    </span>
  );
}

function Part({ part, streaming }: { part: MessagePart; streaming: boolean }) {
  switch (part.kind) {
    case 'text':
      return (
        <div className="message-text">
          <Markdown text={part.text} streaming={streaming} className={part.caret ? 'has-caret' : undefined} />
        </div>
      );
    case 'work':
      return <WorkGroup calls={part.calls} contexts={part.contexts} running={streaming} />;
    case 'plan':
      return <PlanCard call={part.call} />;
    case 'plan-update':
      return <PlanUpdateLine call={part.call} />;
    case 'delegate':
      return <DelegationCard call={part.call} children={part.children} />;
  }
}

function CopyMessage({ text }: { text: string }) {
  const [state, copy] = useCopy();
  return (
    <button type="button" className="message-copy" onClick={() => copy(text)}>
      {state === 'copied' ? 'Copied' : 'Copy'}
    </button>
  );
}

export interface MessageBubbleProps {
  message: ChatMessage;
  agentConfig: AgentRecord | undefined;
  side?: 'left' | 'right';
  /** A name line above a user message. */
  label?: string;
  planMessageId?: string;
}

/** One message of a chat; memoised so a streamed piece redraws only the message it lands in. */
export const MessageBubble = memo(function MessageBubble({ message, agentConfig, side, label, planMessageId }: MessageBubbleProps) {
  const verbose = useChatStore((s) => s.verbose);
  const streamingOn = useChatStore((s) => s.streaming);
  useRowRenderNote(message.id);
  if (message.role === 'system') return <SystemLine message={message} />;

  if (message.role === 'user') {
    const steer = message.steer ? steerLine(message.steer) : null;
    return (
      <article className={`message is-user is-${side ?? 'right'}`} data-message-id={message.id}>
        {label && <div className="message-label">{label}</div>}
        <Attachments list={message.attachments} />
        {message.content && (
          <div className="user-bubble">
            <Markdown text={message.content} lineBreaks className="markdown--user" />
          </div>
        )}
        <div className="message-meta">
          <time>{clockTime(message.timestamp)}</time>
          {steer && (
            <span className={`steer-state is-${message.steer!.state}`} role={message.steer!.state === 'error' ? 'alert' : undefined}>
              {steer}
            </span>
          )}
        </div>
      </article>
    );
  }

  const streaming = message.streaming === true;
  const parts = messageParts(message, { verbose, streaming: streamingOn, planMessageId });
  if (parts.length === 0 && !message.attachments?.length && !streaming) return null;
  const copyable = !streaming && message.content.trim() !== '' && !isSilentReply(message.content);
  return (
    <article className={`message is-assistant is-${side ?? 'left'}`} data-message-id={message.id} aria-busy={streaming}>
      <header className="message-head">
        <Avatar agent={agentConfig} size={22} />
        <span className="message-author">{agentConfig?.name || 'Agent'}</span>
        {streaming ? <WorkingStatus /> : <time>{clockTime(message.timestamp)}</time>}
      </header>
      <div className="message-body">
        {parts.map((part) => (
          <Part key={part.key} part={part} streaming={streaming} />
        ))}
      </div>
      <Attachments list={message.attachments} />
      {copyable && <CopyMessage text={message.content} />}
    </article>
  );
});
