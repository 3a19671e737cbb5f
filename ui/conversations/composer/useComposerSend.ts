// Sending from the composer: a plain send, a steer of the running turn, a send with staged files
// uploaded first, and a group room's send.

import { useEffect, useRef, useState } from 'react';
import { api } from '../../foundation/api';
import { errorText } from '../../foundation/client/errors';
import type { SendAttachment } from '../../foundation/connection/types';
import type { AgentRecord, BusyMode } from '../store/agentRecord';
import { sessionSlugOfChatKey } from '../store/chatKeys';
import type { StagedFile } from '../store/types';
import { forgetEarlySteerState, useChatStore } from '../store/useChatStore';
import { enterAction, steerTurn } from './steer';
import { remainderAfterSend, withTextBack } from './textEdits';

/** Said when the connection dropped while the files uploaded; nothing was sent. */
export const NOT_SENT_OFFLINE =
  'Not sent — the connection dropped during the upload. Your message and files are kept; send again once it’s back.';

export type AgentSend = (text: string, agentId: string, attachments?: readonly SendAttachment[], chatKey?: string) => Promise<void> | void;

export interface ComposerSendInputs {
  onSend: AgentSend;
  disabled: boolean;
  isGenerating: boolean;
  busyMode: BusyMode;
  agentConfig: AgentRecord | undefined;
  activeAgentId: string;
  /** The chat the box shows now. */
  chatKey: string;
  /** The box's text now. */
  text: string;
  staged: readonly StagedFile[];
  /** A group room's send; the composer then writes to the group. */
  groupSend?: (text: string) => Promise<void>;
  /** Empties the box (text, caret, menu highlight). */
  clearBox: () => void;
  setText: (text: string) => void;
}

export interface ComposerSend {
  sending: boolean;
  /** False while a send is under way or the composer is disabled. */
  canSend: boolean;
  error: string | null;
  /** Sends `raw` (the box's text unless given); `withCommandKey` makes a steer interrupt. */
  send: (withCommandKey: boolean, raw: string) => Promise<void>;
}

export function useComposerSend(inputs: ComposerSendInputs): ComposerSend {
  const { onSend, disabled, isGenerating, busyMode, agentConfig, activeAgentId, chatKey, staged, groupSend, clearBox } = inputs;
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);
  // A send outlives the render that started it: what it touches afterwards is read from here.
  const live = useRef({ disabled, chatKey, text: inputs.text, setText: inputs.setText });
  live.current = { disabled, chatKey, text: inputs.text, setText: inputs.setText };

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  /**
   * Changes the text of the chat that sent: the box when it still shows that chat, else that
   * chat's stored draft, so nothing lands in the chat the user has moved to.
   */
  const changeTextOf = (key: string, change: (current: string) => string) => {
    if (mounted.current && live.current.chatKey === key) {
      live.current.setText(change(live.current.text));
      return;
    }
    const store = useChatStore.getState();
    store.setDraft(key, change(store.agentDrafts[key] ?? ''));
  };

  /** The connection's send; a refusal hands the text back with what went wrong. */
  const deliver = async (key: string, raw: string, run: () => Promise<void> | void) => {
    try {
      await run();
    } catch (failure) {
      changeTextOf(key, (current) => withTextBack(current, raw));
      if (mounted.current) setError(`Not sent: ${errorText(failure, 'Could not send that message.')}`);
    }
  };

  const sendAgentText = async (raw: string, withCommandKey: boolean) => {
    const agentId = activeAgentId;
    const sendingKey = chatKey;
    // The chat key goes along only when the box has moved to another chat meanwhile.
    const keyIfMoved = () => (mounted.current && live.current.chatKey === sendingKey ? undefined : sendingKey);
    setError(null);
    if (staged.length === 0) {
      clearBox();
      const action = enterAction({ generating: isGenerating, busyMode, text: raw.trim(), withCommandKey });
      if (action === 'send') {
        await deliver(sendingKey, raw, () => onSend(raw, agentId));
        return;
      }
      const store = useChatStore.getState();
      await deliver(sendingKey, raw, () =>
        steerTurn(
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
        ).then(() => {}),
      );
      return;
    }

    const files = [...staged];
    setSending(true);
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
    // The composer went away: nothing is sent, and the files stay staged in their chat.
    if (!mounted.current) return;
    setSending(false);
    if (live.current.disabled) {
      setError(NOT_SENT_OFFLINE);
      return;
    }
    useChatStore.getState().releaseStagedFiles(
      sendingKey,
      files.map((f) => f.id),
    );
    const moved = keyIfMoved();
    changeTextOf(sendingKey, (current) => remainderAfterSend(current, raw));
    await deliver(sendingKey, raw, () => onSend(raw, agentId, attachments, moved));
  };

  const sendGroupText = async (raw: string) => {
    if (!groupSend || !raw.trim()) return;
    clearBox();
    setError(null);
    setSending(true);
    try {
      await groupSend(raw);
    } catch (failure) {
      if (mounted.current) {
        live.current.setText(withTextBack(live.current.text, raw));
        setError(errorText(failure, 'Could not send that message.'));
      }
    } finally {
      if (mounted.current) setSending(false);
    }
  };

  const canSend = !sending && !disabled;
  const send = async (withCommandKey: boolean, raw: string) => {
    if (!canSend) return;
    if (groupSend) return sendGroupText(raw);
    if (!raw.trim() && staged.length === 0) return;
    await sendAgentText(raw, withCommandKey);
  };

  return { sending, canSend, error, send };
}
