// Sending from the composer: a plain send, a steer of the running turn, a send with staged files
// uploaded first, and a group room's send.

import { useEffect, useRef, useState } from 'react';
import { api } from '../../foundation/api';
import { errorText } from '../../foundation/client/errors';
import type { SendAttachment } from '../../foundation/connection/types';
import type { AgentRecord, BusyMode } from '../store/agentRecord';
import { sessionSlugOfChatKey } from '../store/chatKeys';
import type { StagedFile } from '../store/types';
import { activeChatKeyFor, forgetEarlySteerState, useChatStore } from '../store/useChatStore';
import { enterAction, steerTurn } from './steer';

export type AgentSend = (text: string, agentId: string, attachments?: readonly SendAttachment[], chatKey?: string) => Promise<void> | void;

export interface ComposerSendInputs {
  onSend: AgentSend;
  disabled: boolean;
  isGenerating: boolean;
  busyMode: BusyMode;
  agentConfig: AgentRecord | undefined;
  activeAgentId: string;
  chatKey: string;
  staged: readonly StagedFile[];
  /** A group room's send; the composer then writes to the group. */
  groupSend?: (text: string) => Promise<void>;
  /** Empties the box (text, caret, menu highlight). */
  clearBox: () => void;
  setText: (text: string) => void;
}

export interface ComposerSend {
  sending: boolean;
  error: string | null;
  /** Sends `raw` (the box's text unless given); `withCommandKey` makes a steer interrupt. */
  send: (withCommandKey: boolean, raw: string) => Promise<void>;
}

export function useComposerSend(inputs: ComposerSendInputs): ComposerSend {
  const { onSend, disabled, isGenerating, busyMode, agentConfig, activeAgentId, chatKey, staged, groupSend, clearBox, setText } = inputs;
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);
  const disabledRef = useRef(disabled);
  disabledRef.current = disabled;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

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
    if (!groupSend || !raw.trim()) return;
    clearBox();
    setError(null);
    setSending(true);
    try {
      await groupSend(raw);
    } catch (failure) {
      setText(raw);
      setError(errorText(failure) || 'Could not send that message.');
    } finally {
      if (mounted.current) setSending(false);
    }
  };

  const send = async (withCommandKey: boolean, raw: string) => {
    if (sending || disabled) return;
    if (groupSend) return sendGroupText(raw);
    if (!raw.trim() && staged.length === 0) return;
    await sendAgentText(raw, withCommandKey);
  };

  return { sending, error, send };
}
