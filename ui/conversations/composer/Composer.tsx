import { memo, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type ClipboardEvent, type KeyboardEvent, type RefObject } from 'react';
import { useDeploymentStore } from '../../foundation/frame/deploymentStore';
import { readBusyMode, type AgentRecord } from '../store/agentRecord';
import { activeChatKeyFor, EMPTY_STAGED, useChatStore } from '../store/useChatStore';
import { AttachButton, ComposerButtons, MentionPicker, optionId, SlashMenu, StagedFiles } from './ComposerParts';
import { groupReach, knownSlugs, membersOf, mentionPrefixAt, reachLine, type GroupMember, type ParticipantAgent } from './groupReach';
import { agentCommands, commandText, GROUP_SLASH_COMMANDS, matchingCommands, type SlashCommand } from './slashCommands';
import { hintLine, pastedFileName } from './steer';
import { editForKey, renumberAfterCaret, type TextState } from './textEdits';
import { useComposerSend, type AgentSend } from './useComposerSend';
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
  onSend: AgentSend;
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

/** The text box under a conversation: writes, stages files, runs slash commands and steers a running turn. */
export const Composer = memo(function Composer(props: ComposerProps) {
  const { onSend, onStop, disabled, isGenerating, agentConfig, activeAgentId, group } = props;
  const chatKey = useChatStore((s) => activeChatKeyFor(s, activeAgentId));
  const staged = useChatStore((s) => (group ? EMPTY_STAGED : (s.agentStaged[chatKey] ?? EMPTY_STAGED)));
  const hostedWithoutLogin = useDeploymentStore((s) => s.deployment === 'hosted' && !s.cloudClaudeLogin);
  const [text, setText] = useDraft(group ? null : chatKey);
  const [highlight, setHighlight] = useState(0);
  const [caret, setCaret] = useState(0);
  const [mentionClosedAt, setMentionClosedAt] = useState<number | null>(null);
  // The text at which Escape closed the command list; typing on opens it again.
  const [slashClosedFor, setSlashClosedFor] = useState<string | null>(null);
  const box = useRef<HTMLTextAreaElement>(null);
  const nextSelection = useRef<{ start: number; end: number } | null>(null);
  const hintId = useId();
  const listId = useId();

  const busyMode = readBusyMode(agentConfig?.busyModeDesktop);
  const steering = !group && isGenerating && busyMode !== 'queue';
  const commands = group ? GROUP_SLASH_COMMANDS : agentCommands(hostedWithoutLogin);
  const menu = matchingCommands(commands, text);
  const menuOpen = menu.length > 0 && slashClosedFor !== text;
  const active = menuOpen ? menu[Math.min(highlight, menu.length - 1)] : undefined;

  const members = useMemo(() => (group ? membersOf(group.participants, group.agentsBySlug) : []), [group]);
  const mention = group ? mentionPrefixAt(text, caret) : null;
  const mentionChoices = mention ? membersMatching(members, mention.token) : [];
  const pickerOpen = mentionChoices.length > 0 && mention !== null && mentionClosedAt !== mention.start;

  useRestoredText(props.restoreText, props.onRestoreConsumed, setText, box, nextSelection);
  useEffect(() => {
    box.current?.focus();
  }, [chatKey]);
  // A box that was disabled (not yet connected, or reconnecting) takes the focus once usable,
  // unless the user has meanwhile put it somewhere else.
  useEffect(() => {
    const focused = document.activeElement;
    if (!disabled && (focused === null || focused === document.body)) box.current?.focus();
  }, [disabled]);
  useBoxHeight(box, nextSelection, text);

  const apply = (state: TextState) => {
    const renumbered = renumberAfterCaret(state);
    nextSelection.current = { start: renumbered.start, end: renumbered.end };
    setText(renumbered.text);
    setCaret(renumbered.end);
  };

  const clearBox = () => {
    setText('');
    setCaret(0);
    setHighlight(0);
    setMentionClosedAt(null);
    setSlashClosedFor(null);
  };

  const { sending, canSend, error, send: sendText } = useComposerSend({
    onSend,
    disabled,
    isGenerating,
    busyMode,
    agentConfig,
    activeAgentId,
    chatKey,
    text,
    staged,
    groupSend: group?.send,
    clearBox,
    setText,
  });
  const send = (withCommandKey = false, raw = text) => sendText(withCommandKey, raw);

  const runCommand = (command: SlashCommand) => {
    const stopsGroup = group !== undefined && command.command === '/stop';
    // A command that takes arguments, or one picked while a send is under way, waits in the box.
    if (command.args || (!stopsGroup && !canSend)) {
      const next = commandText(command);
      apply({ text: next, start: next.length, end: next.length });
      return;
    }
    clearBox();
    if (stopsGroup) onStop();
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

  /** Up and Down move a highlight through `count` entries, wrapping. */
  const moveHighlight = (key: string, count: number) => {
    const step = key === 'ArrowDown' ? 1 : -1;
    setHighlight((h) => (Math.min(h, count - 1) + step + count) % count);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    const commandKey = (event.ctrlKey || event.metaKey) && !event.altKey;
    const upOrDown = event.key === 'ArrowDown' || event.key === 'ArrowUp';
    if (menuOpen) {
      if (upOrDown) {
        event.preventDefault();
        moveHighlight(event.key, menu.length);
        return;
      }
      if (event.key === 'Tab' && active) {
        event.preventDefault();
        const next = commandText(active);
        apply({ text: next, start: next.length, end: next.length });
        return;
      }
      if (event.key === 'Escape') {
        // The first Escape only closes the list; the text stays.
        event.preventDefault();
        setSlashClosedFor(text);
        return;
      }
      if (event.key === 'Enter' && !event.shiftKey && active) {
        event.preventDefault();
        runCommand(active);
        return;
      }
    }
    if (pickerOpen && mention) {
      if (upOrDown) {
        event.preventDefault();
        moveHighlight(event.key, mentionChoices.length);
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
    if (slashClosedFor === text && menu.length > 0) {
      // With the list closed, Alt+Down opens it again and a second Escape clears the command.
      if (event.key === 'ArrowDown' && event.altKey) {
        event.preventDefault();
        setSlashClosedFor(null);
        return;
      }
      if (event.key === 'Escape') {
        event.preventDefault();
        clearBox();
        return;
      }
    }
    const element = box.current!;
    const edit = editForKey(
      { key: event.key, shift: event.shiftKey, commandKey },
      { text, start: element.selectionStart, end: element.selectionEnd },
    );
    if (edit) {
      event.preventDefault();
      apply(edit);
      return;
    }
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    void send(commandKey);
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    if (group) return;
    const files = Array.from(event.clipboardData?.files ?? []);
    if (files.length === 0) return;
    event.preventDefault();
    useChatStore.getState().stageFiles(
      chatKey,
      files.map((file, i) => (file.name ? file : new File([file], pastedFileName(i + 1, file.type), { type: file.type }))),
    );
  };

  const name = agentConfig?.name || 'Agent';
  const placeholder = group ? `Message ${group.groupName}…  (@ to reach one agent)` : `Message ${name}… (type / for commands)`;
  const buttons = composerButtons({
    groupName: group?.groupName,
    isGenerating,
    sending,
    sendDisabled: disabled || sending || (!text.trim() && staged.length === 0),
  });
  const reach = group ? reachLine(groupReach(text, members, knownSlugs(group.participants)), group.groupName) : null;

  return (
    <div className="composer" data-generating={isGenerating || undefined}>
      {error && (
        <p className="composer-error" role="alert">
          {error}
        </p>
      )}
      {menuOpen && <SlashMenu id={listId} commands={menu} active={active} onPick={runCommand} />}
      {pickerOpen && (
        <MentionPicker id={listId} choices={mentionChoices} highlighted={Math.min(highlight, mentionChoices.length - 1)} onPick={insertMention} />
      )}
      {staged.length > 0 && (
        <StagedFiles staged={staged} sending={sending} onRemove={(id) => useChatStore.getState().removeStagedFile(chatKey, id)} />
      )}
      <div className="composer-box">
        {!group && (
          <AttachButton disabled={disabled} sending={sending} onFiles={(files) => useChatStore.getState().stageFiles(chatKey, files)} />
        )}
        <textarea
          ref={box}
          className="composer-input"
          // A combobox: the command list (and in a group the mention list) pops up from it, and the
          // highlighted entry is read out while the focus stays in the text.
          role="combobox"
          aria-expanded={menuOpen || pickerOpen}
          aria-controls={menuOpen || pickerOpen ? listId : undefined}
          aria-activedescendant={
            menuOpen && active ? optionId(listId, menu.indexOf(active)) : pickerOpen ? optionId(listId, Math.min(highlight, mentionChoices.length - 1)) : undefined
          }
          aria-autocomplete="list"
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
        <ComposerButtons {...buttons} onStop={onStop} onSend={() => void send(false)} />
      </div>
      <p className="composer-hint" id={hintId}>
        {group ? reach : hintLine({ steering, busyMode, isMac: isMac() })}
      </p>
    </div>
  );
});

/** The members whose slug or name starts with the typed token, ignoring case. */
function membersMatching(members: readonly GroupMember[], token: string): GroupMember[] {
  const typed = token.toLowerCase();
  return members.filter((m) => [m.slug, m.name].some((n) => n.toLowerCase().startsWith(typed)));
}

/**
 * A stop button while generating (in a group also while a send is under way); beside it a send
 * button while an agent chat can still take a message (a steer or a queued send); otherwise the
 * send button alone.
 */
function composerButtons(options: { groupName?: string; isGenerating: boolean; sending: boolean; sendDisabled: boolean }) {
  const { groupName, isGenerating, sending, sendDisabled } = options;
  const inGroup = groupName !== undefined;
  const showStop = isGenerating || (inGroup && sending);
  const stop = !showStop
    ? null
    : inGroup
      ? { label: `Stop ${groupName}`, title: 'Stop the turns in flight in this group' }
      : { label: 'Stop', name: 'Stop generating', title: 'Stop generating (sends /stop)' };
  const send = !showStop || (!inGroup && isGenerating) ? { label: inGroup ? `Send to ${groupName}` : 'Send', disabled: sendDisabled } : null;
  return { stop, send };
}

/**
 * Restored text (a stopped turn hands the message back) replaces the box and takes focus with the
 * caret at its end; it is read only when it changes.
 */
function useRestoredText(
  restoreText: string | null | undefined,
  onRestoreConsumed: (() => void) | undefined,
  setText: (text: string) => void,
  box: RefObject<HTMLTextAreaElement | null>,
  nextSelection: RefObject<{ start: number; end: number } | null>,
) {
  useEffect(() => {
    if (restoreText == null) return;
    setText(restoreText);
    nextSelection.current = { start: restoreText.length, end: restoreText.length };
    onRestoreConsumed?.();
    box.current?.focus();
  }, [restoreText]);
}

/**
 * The box starts 48 pixels high and grows with its text up to 128, then scrolls; a selection
 * asked for by an edit is applied once the new text is in.
 */
function useBoxHeight(
  box: RefObject<HTMLTextAreaElement | null>,
  nextSelection: RefObject<{ start: number; end: number } | null>,
  text: string,
) {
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
}
