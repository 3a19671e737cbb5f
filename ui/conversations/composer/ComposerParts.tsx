// The composer's smaller pieces: the slash menu, the mention picker, the staged files, the attach
// button and the stop and send buttons. Each draws what it is given; the composer holds the state.

import { useRef } from 'react';
import Avatar from '../../beings/Avatar';
import type { StagedFile } from '../store/types';
import type { GroupMember } from './groupReach';
import { SLASH_MENU_HINT, type SlashCommand } from './slashCommands';

function Spinner() {
  return <span className="spinner" aria-hidden="true" />;
}

/** The id of a list's option, for the message box's `aria-activedescendant`. */
export const optionId = (listId: string, index: number) => `${listId}-option-${index}`;

export function SlashMenu({
  id,
  commands,
  active,
  onPick,
}: {
  /** The id the message box points at with `aria-controls`. */
  id: string;
  commands: readonly SlashCommand[];
  active: SlashCommand | undefined;
  onPick: (command: SlashCommand) => void;
}) {
  return (
    <div className="slash-menu">
      <ul id={id} role="listbox" aria-label="Commands">
        {commands.map((command, i) => (
          <li
            key={command.command}
            id={optionId(id, i)}
            role="option"
            aria-selected={command === active}
            className={command === active ? 'is-active' : undefined}
            ref={command === active ? (item) => item?.scrollIntoView?.({ block: 'nearest' }) : undefined}
            onMouseDown={(event) => {
              event.preventDefault();
              onPick(command);
            }}
          >
            <span className="slash-name">{command.command}</span>
            {command.args && <span className="slash-args">{command.args}</span>}
            <span className="slash-description">{command.description}</span>
          </li>
        ))}
      </ul>
      <p className="slash-hint" aria-hidden="true">
        {SLASH_MENU_HINT}
      </p>
    </div>
  );
}

export function MentionPicker({
  id,
  choices,
  highlighted,
  onPick,
}: {
  id: string;
  choices: readonly GroupMember[];
  highlighted: number;
  onPick: (slug: string) => void;
}) {
  return (
    <ul id={id} className="mention-picker" role="listbox" aria-label="Agents in this group">
      {choices.map((member, i) => (
        <li
          key={member.slug}
          id={optionId(id, i)}
          role="option"
          aria-selected={i === highlighted}
          onMouseDown={(event) => {
            event.preventDefault();
            onPick(member.slug);
          }}
        >
          <Avatar agent={{ slug: member.slug, emoji: member.emoji, configLoaded: true }} size={20} />
          <span>{member.name}</span>
          <span className="mention-slug">@{member.slug}</span>
        </li>
      ))}
    </ul>
  );
}

export function StagedFiles({
  staged,
  sending,
  onRemove,
}: {
  staged: readonly StagedFile[];
  sending: boolean;
  onRemove: (id: string) => void;
}) {
  return (
    <ul className="staged-files" aria-label="Files to send">
      {staged.map((entry) => (
        <li key={entry.id} className="staged-chip">
          {entry.url ? <img src={entry.url} alt="" /> : <span aria-hidden="true">📄</span>}
          <span className="staged-name">{entry.file.name}</span>
          <button
            type="button"
            className="staged-remove"
            title="Remove attachment"
            aria-label={`Remove ${entry.file.name}`}
            disabled={sending}
            onClick={() => onRemove(entry.id)}
          >
            ×
          </button>
        </li>
      ))}
    </ul>
  );
}

/** "Attach files": a multi-file chooser; spins while a send uploads. */
export function AttachButton({ disabled, sending, onFiles }: { disabled: boolean; sending: boolean; onFiles: (files: File[]) => void }) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <button
        type="button"
        className={sending ? 'composer-icon is-busy' : 'composer-icon'}
        aria-label="Attach files"
        title="Attach files"
        disabled={disabled || sending}
        onClick={() => input.current?.click()}
      >
        {sending ? <Spinner /> : <span aria-hidden="true">＋</span>}
      </button>
      <input
        ref={input}
        type="file"
        multiple
        hidden
        onChange={(event) => {
          onFiles(Array.from(event.target.files ?? []));
          event.target.value = '';
        }}
      />
    </>
  );
}

export interface ComposerButtonsProps {
  /** A stop button: while generating, and in a group also while a send is under way. */
  /** `name`, when given, is what assistive technology reads; it holds the shown label. */
  stop: { label: string; name?: string; title: string } | null;
  onStop: () => void;
  /** The send button, or null when only the stop button stands. */
  send: { label: string; disabled: boolean } | null;
  onSend: () => void;
}

export function ComposerButtons({ stop, onStop, send, onSend }: ComposerButtonsProps) {
  return (
    <div className="composer-buttons">
      {stop && (
        <button type="button" className="composer-stop" aria-label={stop.name} title={stop.title} onClick={onStop}>
          <span className="stop-square" aria-hidden="true" />
          {stop.label}
        </button>
      )}
      {send && (
        <button type="button" className="composer-send" disabled={send.disabled} onClick={onSend}>
          {send.label}
        </button>
      )}
    </div>
  );
}
