// A reload must never take words off the screen: whatever a reply showed before the page went
// away is there again after it, however the turn was cut (a steer, a stop, a failure) and
// whether it ended while the page was away or went on streaming after it.

import { describe, expect, it } from 'vitest';
import { shownText } from '../chat/messageParts';
import type { LatestTurn } from '../../foundation/api/types';
import type { ChatMessage } from '../timeline/types';
import { reloadKit, startKit, type FakeApi, type Kit } from '../../foundation/connection/testKit';
import { useChatStore } from './useChatStore';

const store = () => useChatStore.getState();
const messages = (): ChatMessage[] => store().agentMessages.ada ?? [];

const P1 = 'Let me think this through step by step. ';
const P2 = 'First, the notes in the workspace are the source of truth. ';
const NOTED = '(Noted: “mind the weather” — taking that into account.) ';
const P3 = 'Second, the calendar has two overlapping blocks on Thursday. ';
const Q1 = 'About the weather: rain is likely on Friday afternoon. ';
const Q2 = 'So the garden work fits best on Friday morning. ';

/** Every word the chat shows, counted. */
function shownWords(): Map<string, number> {
  const counts = new Map<string, number>();
  for (const m of messages()) {
    if (m.role === 'system') continue;
    for (const word of shownText(m).split(/\s+/).filter(Boolean)) counts.set(word, (counts.get(word) ?? 0) + 1);
  }
  return counts;
}

function missingWords(before: Map<string, number>, after: Map<string, number>): string[] {
  return [...before].filter(([word, n]) => (after.get(word) ?? 0) < n).map(([word]) => word);
}

const replyText = () =>
  messages()
    .filter((m) => m.role === 'assistant')
    .map((m) => shownText(m))
    .join(' ')
    .replace(/\s+/g, ' ');

const occurrences = (text: string, part: string) => text.split(part.trim()).length - 1;

function delta(kit: Kit, turn: string, text: string): void {
  kit.socket('ada').emit({ event_type: 'TextDelta', turn_id: turn, text, channel: 'desktop' });
}

function steer(mode: 'steer' | 'interrupt'): void {
  store().addMidTurnUserMessage('ada', {
    id: 'user_steer_s1',
    role: 'user',
    content: 'mind the weather',
    timestamp: new Date(),
    steer: { id: 's1', mode, state: 'waiting' },
  });
}

const ended = (turn: string, response: string): LatestTurn => ({
  turn_id: turn,
  result: { type: 'turn_result', turn_id: turn, response },
});

interface Case {
  name: string;
  /** What happens on the first page; the reload follows. */
  before: (kit: Kit) => Promise<void> | void;
  /** What the service knows when the new page asks. */
  service?: (api: FakeApi) => void;
  /** What the socket brings on the new page. */
  after?: (kit: Kit) => Promise<void> | void;
  /** A reply that must be shown whole, exactly once, at the end. */
  whole?: string;
}

const cases: Case[] = [
  {
    name: 'a steer taken at a step',
    before: async (kit) => {
      delta(kit, 't1', P1);
      await kit.settle(60);
      steer('steer');
      delta(kit, 't1', P2);
      kit.socket('ada').emit({ event_type: 'TurnSteered', turn_id: 't1', steer_id: 's1' });
      delta(kit, 't1', NOTED);
      delta(kit, 't1', P3);
      kit.socket('ada').emit({ type: 'turn_result', turn_id: 't1', response: P1 + P2 + NOTED + P3 });
    },
    whole: P1 + P2 + NOTED + P3,
  },
  {
    name: 'an interrupting steer',
    before: async (kit) => {
      delta(kit, 't1', P1);
      await kit.settle(60);
      steer('interrupt');
      kit.socket('ada').emit({ event_type: 'TurnSteered', turn_id: 't1', steer_id: 's1' });
      delta(kit, 't1', NOTED);
      kit.socket('ada').emit({ type: 'turn_result', turn_id: 't1', response: P1 + NOTED });
    },
    whole: P1 + NOTED,
  },
  {
    name: 'a steer left for a turn of its own, reloaded while that turn streams',
    before: async (kit) => {
      delta(kit, 't1', P1);
      await kit.settle(60);
      steer('steer');
      delta(kit, 't1', P2);
      kit.socket('ada').emit({ type: 'turn_result', turn_id: 't1', response: P1 + P2 });
      kit.socket('ada').emit({ event_type: 'TurnSteerLeft', turn_id: 't1', steer_id: 's1', channel: 'desktop' });
      kit.socket('ada').emit({ event_type: 'TurnStarted', turn_id: 't2' });
      delta(kit, 't2', Q1);
      await kit.settle(60);
    },
    service: (api) => {
      api.getLatestTurn.mockResolvedValue(ended('t1', P1 + P2));
      api.listSessions.mockResolvedValue([{ slug: 'main', running: { turn_id: 't2' } }]);
    },
    after: (kit) => {
      delta(kit, 't2', Q2);
      kit.socket('ada').emit({ type: 'turn_result', turn_id: 't2', response: Q1 + Q2 });
    },
    whole: Q1 + Q2,
  },
  {
    name: 'a reply that ended while the page was away',
    before: async (kit) => {
      delta(kit, 't1', P1);
      await kit.settle(60);
    },
    service: (api) => api.getLatestTurn.mockResolvedValue(ended('t1', P1 + P2)),
    whole: P1 + P2,
  },
  {
    name: 'a reply that goes on streaming after the reload',
    before: async (kit) => {
      delta(kit, 't1', P1);
      delta(kit, 't1', P2);
    },
    service: (api) => api.listSessions.mockResolvedValue([{ slug: 'main', running: { turn_id: 't1' } }]),
    after: (kit) => {
      delta(kit, 't1', P3);
      kit.socket('ada').emit({ type: 'turn_result', turn_id: 't1', response: P1 + P2 + P3 });
    },
    whole: P1 + P2 + P3,
  },
  {
    name: 'a stopped reply',
    before: async (kit) => {
      delta(kit, 't1', P1);
      kit.controller.handleStop();
      kit.socket('ada').emit({ event_type: 'TurnCancelled', turn_id: 't1', channel: 'desktop' });
    },
  },
  {
    name: 'a failed turn',
    before: async (kit) => {
      delta(kit, 't1', P1);
      kit.socket('ada').emit({ event_type: 'TurnFailed', turn_id: 't1', channel: 'desktop' });
    },
  },
  {
    name: 'a turn that ended with an error',
    before: async (kit) => {
      delta(kit, 't1', P1);
      await kit.settle(60);
      kit.socket('ada').emit({ type: 'error', turn_id: 't1', message: 'The model returned an error.' });
    },
  },
];

describe('a reload keeps every word on screen', () => {
  it.each(cases.map((c) => [c.name, c] as const))('%s', async (_name, c) => {
    const first = await startKit(undefined, { stored: true });
    await first.controller.handleSend('Write something long', 'ada');
    await c.before(first);
    const before = shownWords();
    expect(before.size).toBeGreaterThan(3);

    const second = await reloadKit(first, undefined, c.service);
    await second.settle(100);
    expect(missingWords(before, shownWords())).toEqual([]);

    await c.after?.(second);
    await second.settle(100);
    expect(missingWords(before, shownWords())).toEqual([]);
    expect(messages().some((m) => m.streaming)).toBe(false);
    if (c.whole) expect(occurrences(replyText(), c.whole)).toBe(1);
  });
});
