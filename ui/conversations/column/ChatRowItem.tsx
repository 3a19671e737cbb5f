import { useState } from 'react';
import type { ChatRow } from '../../foundation/api/types';
import type { AgentRecord } from '../store/agentRecord';
import { useChatStore } from '../store/useChatStore';
import { chatKeyWaiting, chatRowRunning, chatRowSubtitle, chatRowTitle, isMainChatRow, liveChatRowKey } from './chatRows';
import { RowMarks } from './RowParts';

function RenameField({ row, onDone }: { row: ChatRow; onDone: (title: string | null) => void }) {
  const [title, setTitle] = useState(chatRowTitle(row));
  return (
    <input
      className="column-rename"
      aria-label="Chat name"
      value={title}
      autoFocus
      onChange={(event) => setTitle(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') onDone(title.trim() || null);
        if (event.key === 'Escape') onDone(null);
      }}
      onBlur={() => onDone(null)}
    />
  );
}

export interface ChatRowItemProps {
  agentId: string;
  agent: AgentRecord | undefined;
  row: ChatRow;
  selected: boolean;
  renaming: boolean;
  /** Marks are left out while the lists may be out of date. */
  quiet: boolean;
  error: string | undefined;
  onOpen: () => void;
  /** Opens the row's menu under the given corner. */
  onMenu: (left: number, bottom: number) => void;
  /** The new name, or null when renaming was abandoned. */
  onRenamed: (title: string | null) => void;
}

/** One desktop chat: its title, what it is doing, and a menu to rename, archive or delete it. */
export function ChatRowItem(props: ChatRowItemProps) {
  const { agentId, row } = props;
  const key = liveChatRowKey(agentId, row);
  const running = useChatStore((s) => chatRowRunning(row, key, s.agentThinking));
  const waiting = useChatStore((s) => chatKeyWaiting(key, s));
  const title = chatRowTitle(row);
  const subtitle = chatRowSubtitle(row, props.agent);
  return (
    <li className="column-row" data-chat-id={row.id}>
      {props.renaming ? (
        <RenameField row={row} onDone={props.onRenamed} />
      ) : (
        <button type="button" className="column-row-main" aria-current={props.selected ? 'true' : undefined} onClick={props.onOpen}>
          <span className="column-row-text">
            <span className="column-row-title">{title}</span>
            {subtitle && <span className="column-row-sub">{subtitle}</span>}
          </span>
          {!props.quiet && <RowMarks running={running} waiting={waiting} />}
        </button>
      )}
      {!isMainChatRow(row) && !props.renaming && (
        <button
          type="button"
          className="column-row-more"
          aria-label={`More for ${title}`}
          aria-haspopup="menu"
          title="Rename, archive or delete"
          onClick={(event) => {
            const box = event.currentTarget.getBoundingClientRect();
            props.onMenu(box.left, box.bottom);
          }}
        >
          ⋯
        </button>
      )}
      {props.error && (
        <p className="column-row-error" role="alert">
          {props.error}
        </p>
      )}
    </li>
  );
}
