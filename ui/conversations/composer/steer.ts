// Steering a running turn: a message written while the agent works is offered to that turn
// through the service, retried on server trouble, and falls back to a normal send when the
// turn has already ended or the service refuses.

import type { SteerAnswer, SteerRequest } from '../../foundation/api/types';
import type { BusyMode } from '../store/agentRecord';
import type { ChatMessage, SteerMode } from '../timeline/types';

const ATTEMPTS = 3;

export interface SteerDeps {
  steerTurn: (slug: string, request: SteerRequest) => Promise<SteerAnswer>;
  now: () => number;
  randomUUID?: () => string;
  random: () => number;
  addMidTurnUserMessage: (chatKey: string, message: ChatMessage) => void;
  forgetEarlySteerState: (chatKey: string, steerId: string) => void;
  /** A normal send of the text to the chat that steered. */
  sendNormally: (text: string) => void | Promise<void>;
}

export interface SteerInput {
  text: string;
  agentSlug: string;
  chatKey: string;
  sessionSlug: string;
  busyMode: BusyMode;
  /** Ctrl/Command+Enter, or the busy mode "interrupt". */
  interrupt: boolean;
}

export type SteerResult = 'offered' | 'sent-normally' | 'error';

export function mintSteerId(deps: Pick<SteerDeps, 'randomUUID' | 'now' | 'random'>): string {
  if (deps.randomUUID) return deps.randomUUID();
  let tail = '';
  for (let i = 0; i < 8; i += 1) tail += Math.floor(deps.random() * 36).toString(36);
  return `steer-${deps.now().toString(36)}-${tail}`;
}

function statusOf(error: unknown): number | null {
  if (typeof error === 'object' && error !== null && typeof (error as { status?: unknown }).status === 'number') {
    return (error as { status: number }).status;
  }
  return null;
}

/** A refusal is final; timeouts, rate limits, server errors and network failures are worth another try. */
function isRefusal(error: unknown): boolean {
  const status = statusOf(error);
  return status !== null && status < 500 && status !== 408 && status !== 429;
}

export async function steerTurn(deps: SteerDeps, input: SteerInput): Promise<SteerResult> {
  const steerId = mintSteerId(deps);
  const request: SteerRequest = {
    steerId,
    message: input.text,
    sessionSlug: input.sessionSlug,
    interrupt: input.interrupt,
  };
  let outcome: string | undefined;
  let refused = false;
  for (let attempt = 0; attempt < ATTEMPTS; attempt += 1) {
    try {
      outcome = (await deps.steerTurn(input.agentSlug, request)).outcome ?? '';
      break;
    } catch (error) {
      if (isRefusal(error)) {
        refused = true;
        break;
      }
    }
  }
  if (refused || outcome === 'no_turn') {
    deps.forgetEarlySteerState(input.chatKey, steerId);
    await deps.sendNormally(input.text);
    return 'sent-normally';
  }
  const offered = outcome === 'offered';
  if (!offered) deps.forgetEarlySteerState(input.chatKey, steerId);
  const mode: SteerMode = input.interrupt ? 'interrupt' : input.busyMode;
  deps.addMidTurnUserMessage(input.chatKey, {
    id: `user_steer_${steerId}`,
    role: 'user',
    content: input.text,
    timestamp: new Date(deps.now()),
    steer: { id: steerId, mode, state: offered ? 'waiting' : 'error' },
  });
  return offered ? 'offered' : 'error';
}

export type EnterAction = 'send' | 'steer' | 'interrupt';

/**
 * What Enter does with a text: while the agent works, a text that is not a command steers the
 * running turn (or interrupts it with Ctrl/Command, or in the busy mode "interrupt"), except in the
 * busy mode "queue", where every message is sent normally and waits its turn.
 */
export function enterAction(options: { generating: boolean; busyMode: BusyMode; text: string; withCommandKey: boolean }): EnterAction {
  const { generating, busyMode, text, withCommandKey } = options;
  if (!generating || busyMode === 'queue' || text.startsWith('/')) return 'send';
  return withCommandKey || busyMode === 'interrupt' ? 'interrupt' : 'steer';
}

/** The line under the box. */
export function hintLine(options: { steering: boolean; busyMode: BusyMode; isMac: boolean }): string {
  if (!options.steering) return 'Enter to send · Shift+Enter for new line · / for commands';
  if (options.busyMode === 'interrupt') return 'Enter: stop the current step and read it now · Esc stops';
  const key = options.isMac ? '⌘Enter' : 'Ctrl+Enter';
  return `Enter: the agent reads this at its next step · ${key}: stop the current step and read it now · Esc stops`;
}

/** Names a pasted file that has none: "pasted-image-<n>.<subtype>". */
export function pastedFileName(position: number, mimeType: string): string {
  const subtype = mimeType.split('/')[1]?.split('+')[0] || 'png';
  return `pasted-image-${position}.${subtype}`;
}
