import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type ClipboardEvent, type KeyboardEvent } from 'react';
import Avatar from '../../beings/Avatar';
import { api } from '../../foundation/api';
import { errorText } from '../../foundation/client/errors';
import type { SendAttachment } from '../../foundation/connection/types';
import { useDeploymentStore } from '../../foundation/frame/deploymentStore';
import { readBusyMode, type AgentRecord } from '../store/agentRecord';
import { sessionSlugOfChatKey } from '../store/chatKeys';
import { activeChatKeyFor, EMPTY_STAGED, forgetEarlySteerState, useChatStore } from '../store/useChatStore';
import { groupReach, knownSlugs, membersOf, mentionPrefixAt, reachLine, type ParticipantAgent } from './groupReach';
import { agentCommands, commandText, GROUP_SLASH_COMMANDS, matchingCommands, SLASH_MENU_HINT, type SlashCommand } from './slashCommands';
import { enterAction, hintLine, pastedFileName, steerTurn } from './steer';
import {
  backspaceMarker,
  blankAfterMarker,
  continueList,
  insertLink,
  renumberAfterCaret,
  toggleWrap,
  type TextState,
} from './textEdits';
import { useDraft } from './useDraft';
import './composer.css';

const MIN_HEIGHT = 48;
const MAX_HEIGHT = 128;

export interface GroupTarget {
  roomId: string;
  groupName: string;
  participants: readonly string[];
  agentsBySlug: Readonly<Record<string, ParticipantAgent & { slug?: string; configLoaded?: boolean }>>;
  send: (text: string) => Promise<void>;
}

export interface ComposerProps {
  onSend: (text: string, agentId: string, attachments?: readonly SendAttachment[], chatKey?: string) => Promise<void> | void;
  onStop: () => void;
  disabled: boolean;
  isGenerating: boolean;
  restoreText?: string | null;
  onRestoreConsumed?: () => void;
  agentConfig: AgentRecord | undefined;
  activeAgentId: string;
  group?: GroupTarget;
}

const isMac = () => typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform);

function Spinner() {
  return <span className="spinner" aria-hidden="true" />;
}

/** The text box under a conversation: writes, stages files, runs slash commands and steers a running turn. */
export function Composer(props: ComposerProps) {
  const { onSend, onStop, disabled, isGenerating, agentConfig, activeAgentId, group } = props;
  const chatKey = useChatStore((s) => activeChatKeyFor(s, activeAgentId));
  const staged = useChatStore((s) => (group ? EMPTY_STAGED : (s.agentStaged[chatKey] ?? EMPTY_STAGED)));
  const hostedWithoutLogin = useDeploymentStore((s) => s.deployment === 'hosted' && !s.cloudClaudeLogin);
  const [text, setText] = useDraft(group ? null : chatKey);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [highlight, setHighlight] = useState(0);
  const [menuClosed, setMenuClosed] = useState(false);
  const [caret, setCaret] = useState(0);
  const box = useRef<HTMLTextAreaElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const nextSelection = useRef<{ start: number; end: number } | null>(null);
  const mounted = useRef(true);
  const disabledRef = useRef(disabled);
  disabledRef.current = disabled;
  const hintId = useId();

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const busyMode = readBusyMode(agentConfig?.busyModeDesktop);
  const steering = !group && isGenerating && busyMode !== 'queue';
  const commands = group ? GROUP_SLASH_COMMANDS : agentCommands(hostedWithoutLogin);
  const menu = menuClosed ? [] : matchingCommands(commands, text);
  const menuOpen = menu.length > 0;
  const active = menuOpen ? menu[Math.min(highlight, menu.length - 1)] : undefined;

  const members = useMemo(() => (group ? membersOf(group.participants, group.agentsBySlug) : []), [group]);
  const mention = group ? mentionPrefixAt(text, caret) : null;
  const mentionChoices = mention
    ? members.filter((m) => [m.slug, m.name].some((n) => n.toLowerCase().startsWith(mention.token.toLowerCase())))
    : [];
  const [mentionClosedAt, setMentionClosedAt] = useState<number | null>(null);
  const pickerOpen = mentionChoices.length > 0 && mention !== null && mentionClosedAt !== mention.start;

  // Restored text (a stopped turn hands the message back) replaces the box and takes focus; it
  // is read only when it changes.
  useEffect(() => {
    if (props.restoreText == null) return;
    setText(props.restoreText);
    nextSelection.current = { start: props.restoreText.length, end: props.restoreText.length };
    props.onRestoreConsumed?.();
    box.current?.focus();
  }, [props.restoreText]);

  useEffect(() => {
    box.current?.focus();
  }, [chatKey]);

  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    element.style.height = 'auto';
    const height = Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, element.scrollHeight));
    element.style.height = `${height}px`;
    element.style.overflowY = element.scrollHeight > MAX_HEIGHT ? 'auto' : 'hidden';
    if (nextSelection.current) {
      element.setSelectionRange(nextSelection.current.start, nextSelection.current.end);
      nextSelection.current = null;
      // Once the box scrolls, a caret on its last line stays in view.
      if (element.scrollHeight > MAX_HEIGHT && element.selectionEnd >= element.value.lastIndexOf('\n') + 1) {
        element.scrollTop = element.scrollHeight;
      }
    }
  }, [text]);

  const apply = (state: TextState) => {
    const renumbered = renumberAfterCaret(state);
    nextSelection.current = { start: renumbered.start, end: renumbered.end };
    setText(renumbered.text);
    setCaret(renumbered.end);
    setMenuClosed(false);
  };

  const selection = (): TextState => {
    const element = box.current!;
    return { text, start: element.selectionStart, end: element.selectionEnd };
  };

  const clearBox = () => {
    setText('');
    setCaret(0);
    setHighlight(0);
  };

  const sendAgentText = async (raw: string, withCommandKey: boolean) => {
    const agentId = activeAgentId;
    const sendingKey = chatKey;
    const trimmed = raw.trim();
    const currentKey = () => activeChatKeyFor(useChatStore.getState(), agentId);
    const keyIfMoved = () => (currentKey() === sendingKey ? undefined : sendingKey);
    if (staged.length === 0) {
      clearBox();
      const action = enterAction({ generating: isGenerating, busyMode, text: trimmed, withCommandKey });
      if (action === 'send') {
        await onSend(raw, agentId);
        return;
      }
      const store = useChatStore.getState();
      await steerTurn(
        {
          steerTurn: (slug, request) => api.steerTurn(slug, request),
          now: () => Date.now(),
          randomUUID: typeof crypto !== 'undefined' && crypto.randomUUID ? () => crypto.randomUUID() : undefined,
          random: Math.random,
          addMidTurnUserMessage: store.addMidTurnUserMessage,
          forgetEarlySteerState,
          sendNormally: (again) => onSend(again, agentId, undefined, keyIfMoved()),
        },
        {
          text: raw,
          agentSlug: agentConfig?.slug ?? agentId,
          chatKey: sendingKey,
          sessionSlug: sessionSlugOfChatKey(sendingKey),
          busyMode,
          interrupt: action === 'interrupt',
        },
      );
      return;
    }

    const files = [...staged];
    setSending(true);
    setError(null);
    const attachments: SendAttachment[] = [];
    try {
      for (const entry of files) {
        const answer = await api.uploadToInbox(agentConfig?.slug ?? agentId, entry.file, sessionSlugOfChatKey(sendingKey), entry.file.name);
        const stored = answer.filename || entry.file.name;
        const attachment: SendAttachment = { filename: entry.file.name, filepath: stored, type: entry.file.type };
        if (entry.url) attachment.previewUrl = entry.url;
        attachments.push(attachment);
      }
    } catch (failure) {
      if (mounted.current) {
        const message = errorText(failure);
        setError(message ? `Upload failed: ${message}` : 'Upload failed — files kept, try again.');
        setSending(false);
      }
      return;
    }
    if (!mounted.current || disabledRef.current) return;
    setSending(false);
    useChatStore.getState().releaseStagedFiles(
      sendingKey,
      files.map((f) => f.id),
    );
    const moved = keyIfMoved();
    if (moved) useChatStore.getState().setDraft(moved, '');
    else clearBox();
    await onSend(raw, agentId, attachments, moved);
  };

  const sendGroupText = async (raw: string) => {
    if (!group || !raw.trim()) return;
    clearBox();
    setMentionClosedAt(null);
    setError(null);
    setSending(true);
    try {
      await group.send(raw);
    } catch (failure) {
      setText(raw);
      setError(errorText(failure) || 'Could not send that message.');
    } finally {
      if (mounted.current) setSending(false);
    }
  };

  const send = async (withCommandKey = false, raw = text) => {
    if (sending || disabled) return;
    if (group) return sendGroupText(raw);
    if (!raw.trim() && staged.length === 0) return;
    await sendAgentText(raw, withCommandKey);
  };

  const runCommand = (command: SlashCommand) => {
    if (command.args) {
      const next = commandText(command);
      apply({ text: next, start: next.length, end: next.length });
      return;
    }
    clearBox();
    if (group && command.command === '/stop') onStop();
    else void send(false, command.command);
  };

  const insertMention = (slug: string) => {
    if (!mention) return;
    const before = text.slice(0, mention.start);
    const after = text.slice(caret);
    const inserted = `@${slug} `;
    const at = before.length + inserted.length;
    apply({ text: before + inserted + after, start: at, end: at });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    const commandKey = (event.ctrlKey || event.metaKey) && !event.altKey;
    if (menuOpen) {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const step = event.key === 'ArrowDown' ? 1 : -1;
        setHighlight((h) => (Math.min(h, menu.length - 1) + step + menu.length) % menu.length);
        return;
      }
      if (event.key === 'Tab' && active) {
        event.preventDefault();
        const next = commandText(active);
        apply({ text: next, start: next.length, end: next.length });
        return;
      }
      if (event.key === 'Escape') {
        event.preventDefault();
        clearBox();
        return;
      }
      if (event.key === 'Enter' && !event.shiftKey && active) {
        event.preventDefault();
        runCommand(active);
        return;
      }
    }
    if (pickerOpen && mention) {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const step = event.key === 'ArrowDown' ? 1 : -1;
        setHighlight((h) => (Math.min(h, mentionChoices.length - 1) + step + mentionChoices.length) % mentionChoices.length);
        return;
      }
      if (event.key === 'Enter' || event.key === 'Tab') {
        event.preventDefault();
        insertMention(mentionChoices[Math.min(highlight, mentionChoices.length - 1)]!.slug);
        return;
      }
      if (event.key === 'Escape') {
        event.preventDefault();
        setMentionClosedAt(mention.start);
        return;
      }
    }
    if (event.key === 'Escape' && isGenerating) {
      event.preventDefault();
      onStop();
      return;
    }
    if (commandKey) {
      const key = event.key.toLowerCase();
      const edit =
        key === 'b' && !event.shiftKey
          ? toggleWrap(selection(), '**', 'bold')
          : key === 'i' && !event.shiftKey
            ? toggleWrap(selection(), '*', 'italic')
            : key === 'e' && !event.shiftKey
              ? toggleWrap(selection(), '`', 'code')
              : key === 'x' && event.shiftKey
                ? toggleWrap(selection(), '~~', 'strike')
                : key === 'k' && !event.shiftKey
                  ? insertLink(selection())
                  : null;
      if (edit) {
        event.preventDefault();
        apply(edit);
        return;
      }
    }
    if (event.key === ' ' && !commandKey) {
      const edit = blankAfterMarker(selection());
      if (edit) {
        event.preventDefault();
        apply(edit);
      }
      return;
    }
    if (event.key === 'Backspace') {
      const edit = backspaceMarker(selection());
      if (edit) {
        event.preventDefault();
        apply(edit);
      }
      return;
    }
    if (event.key === 'Enter') {
      if (event.shiftKey) {
        const edit = continueList(selection());
        if (edit) {
          event.preventDefault();
          apply(edit);
        }
        return;
      }
      if (event.nativeEvent.isComposing) return;
      event.preventDefault();
      void send(commandKey);
    }
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    if (group) return;
    const files = Array.from(event.clipboardData?.files ?? []);
    if (files.length === 0) return;
    event.preventDefault();
    const named = files.map((file, i) => (file.name ? file : new File([file], pastedFileName(i + 1, file.type), { type: file.type })));
    useChatStore.getState().stageFiles(chatKey, named);
  };

  const name = agentConfig?.name || 'Agent';
  const placeholder = group ? `Message ${group.groupName}…  (@ to reach one agent)` : `Message ${name}… (type / for commands)`;
  const blank = !text.trim() && staged.length === 0;
  const stopButton = group
    ? { label: `Stop ${group.groupName}`, title: 'Stop the turns in flight in this group' }
    : { label: 'Stop', title: 'Stop generating (sends /stop)' };
  const showStop = isGenerating || (group !== undefined && sending);
  const sendLabel = group ? `Send to ${group.groupName}` : 'Send';
  const reach = group ? reachLine(groupReach(text, members, knownSlugs(group.participants)), group.groupName) : null;

  return (
    <div className="composer" data-generating={isGenerating || undefined}>
      {error && (
        <p className="composer-error" role="alert">
          {error}
        </p>
      )}
      {menuOpen && (
        <div className="slash-menu" role="listbox" aria-label="Commands">
          <ul>
            {menu.map((command) => (
              <li
                key={command.command}
                role="option"
                aria-selected={command === active}
                className={command === active ? 'is-active' : undefined}
                ref={command === active ? (item) => item?.scrollIntoView?.({ block: 'nearest' }) : undefined}
                onMouseDown={(event) => {
                  event.preventDefault();
                  runCommand(command);
                }}
              >
                <span className="slash-name">{command.command}</span>
                {command.args && <span className="slash-args">{command.args}</span>}
                <span className="slash-description">{command.description}</span>
              </li>
            ))}
          </ul>
          <p className="slash-hint">{SLASH_MENU_HINT}</p>
        </div>
      )}
      {pickerOpen && (
        <ul className="mention-picker" role="listbox" aria-label="Agents in this group">
          {mentionChoices.map((member, i) => (
            <li
              key={member.slug}
              role="option"
              aria-selected={i === Math.min(highlight, mentionChoices.length - 1)}
              onMouseDown={(event) => {
                event.preventDefault();
                insertMention(member.slug);
              }}
            >
              <Avatar agent={{ slug: member.slug, emoji: member.emoji, configLoaded: true }} size={20} />
              <span>{member.name}</span>
              <span className="mention-slug">@{member.slug}</span>
            </li>
          ))}
        </ul>
      )}
      {staged.length > 0 && (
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
                onClick={() => useChatStore.getState().removeStagedFile(chatKey, entry.id)}
              >
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="composer-box">
        {!group && (
          <>
            <button
              type="button"
              className={sending ? 'composer-icon is-busy' : 'composer-icon'}
              aria-label="Attach files"
              title="Attach files"
              disabled={disabled || sending}
              onClick={() => fileInput.current?.click()}
            >
              {sending ? <Spinner /> : <span aria-hidden="true">＋</span>}
            </button>
            <input
              ref={fileInput}
              type="file"
              multiple
              hidden
              onChange={(event) => {
                useChatStore.getState().stageFiles(chatKey, Array.from(event.target.files ?? []));
                event.target.value = '';
              }}
            />
          </>
        )}
        <textarea
          ref={box}
          className="composer-input"
          aria-label={group ? `Message ${group.groupName}` : `Message ${name}`}
          aria-describedby={hintId}
          placeholder={placeholder}
          value={text}
          rows={1}
          disabled={disabled}
          onChange={(event) => {
            const element = event.target;
            apply({ text: element.value, start: element.selectionStart, end: element.selectionEnd });
            setHighlight(0);
          }}
          onSelect={(event) => setCaret(event.currentTarget.selectionEnd)}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
        />
        <div className="composer-buttons">
          {showStop && (
            <button type="button" className="composer-stop" title={stopButton.title} onClick={onStop}>
              <span className="stop-square" aria-hidden="true" />
              {stopButton.label}
            </button>
          )}
          {(!showStop || steering || (!group && isGenerating)) && (
            <button
              type="button"
              className="composer-send"
              disabled={disabled || sending || blank}
              onClick={() => void send(false)}
            >
              {sendLabel}
            </button>
          )}
        </div>
      </div>
      <p className="composer-hint" id={hintId}>
        {group ? reach : hintLine({ steering, busyMode, isMac: isMac() })}
      </p>
    </div>
  );
}
