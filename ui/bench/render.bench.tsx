// Render figures of the chat view: the time React takes to redraw while one message streams
// (its 95th percentile over 10 seconds of 20 preview writes a second), how many messages redraw
// per write, and the time to open a chat of 5,000 messages. Figures only, in jsdom.

import { act, Profiler, type ProfilerOnRenderCallback } from 'react';
import { createRoot } from 'react-dom/client';
import { bench, describe } from 'vitest';
import { MessageList } from '../conversations/chat/MessageList';
import { flushStreamPreviewBatcher, resetChatStore, useChatStore } from '../conversations/store/useChatStore';
import type { ChatMessage } from '../conversations/timeline/types';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// jsdom lays nothing out: the list gets the size of a window's message area and each row a
// typical message height, so the virtual list draws what a user would see.
function stubSize(member: 'clientHeight' | 'clientWidth' | 'offsetHeight', size: (element: HTMLElement) => number) {
  Object.defineProperty(HTMLElement.prototype, member, {
    configurable: true,
    get(this: HTMLElement) {
      return size(this);
    },
  });
}
stubSize('clientHeight', (element) => (element.classList.contains('message-list') ? 800 : 0));
stubSize('clientWidth', (element) => (element.classList.contains('message-list') ? 720 : 0));
stubSize('offsetHeight', (element) => (element.classList.contains('virtual-row') ? 140 : 0));

const agent = { id: 'ada', slug: 'ada', name: 'Ada', emoji: '🦉', configLoaded: true, status: 'running', directory: '', hidden: false, mainHumanOnTelegram: false };

function history(count: number): ChatMessage[] {
  return Array.from({ length: count }, (_, i) =>
    i % 2 === 0
      ? { id: `u${i}`, role: 'user' as const, content: `Question ${i}: what about **item ${i}**?`, timestamp: new Date(i * 1000) }
      : {
          id: `a${i}`,
          role: 'assistant' as const,
          content: `Here is what I found about item ${i}.\n\n- one point\n- another point\n\n| A | B |\n|---|---|\n| ${i} | ${i * 2} |`,
          timestamp: new Date(i * 1000),
          toolCalls: [{ name: 'Read', toolUseId: `t${i}`, status: 'done' as const, startedAt: 0, endedAt: 5, brief: { kind: 'read', key: 'README.md', file: 'README.md' } }],
        },
  );
}

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? 0;
}

function mount(messages: readonly ChatMessage[], onRender: ProfilerOnRenderCallback) {
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  const draw = (list: readonly ChatMessage[]) =>
    root.render(
      <Profiler id="chat" onRender={onRender}>
        <MessageList
          chatKey="ada"
          agentId="ada"
          agent={agent}
          messages={list}
          thinking={false}
          permissions={[]}
          limits={[]}
          forceScrollCounter={0}
          attentionScrollCounter={0}
          history={{ hasOlder: false, loading: false, error: null }}
          onLoadOlder={() => {}}
        />
      </Profiler>,
    );
  act(() => draw(messages));
  return {
    draw: (list: readonly ChatMessage[]) => act(() => draw(list)),
    host,
    unmount: () => {
      act(() => root.unmount());
      host.remove();
    },
  };
}

function streamingFigures() {
  resetChatStore();
  const store = useChatStore.getState();
  for (const message of history(200)) store.addMessageToAgent('ada', message);
  store.addMessageToAgent('ada', { id: 'live', role: 'assistant', content: '', timestamp: new Date(), streaming: true, streamPreview: '' });
  let commit = 0;
  const view = mount(useChatStore.getState().agentMessages.ada!, (_id, _phase, actual) => (commit = actual));
  const commits: number[] = [];
  const walls: number[] = [];
  let preview = '';
  const bubbles = () => view.host.querySelectorAll('article.message').length;
  // 5,000 pieces a second reach the store as 20 preview writes a second: 250 pieces each.
  for (let write = 0; write < 200; write += 1) {
    for (let piece = 0; piece < 250; piece += 1) preview += piece % 40 === 39 ? 'end.\n\n' : 'word ';
    useChatStore.getState().updateStreamPreviewInAgent('ada', 'live', preview);
    flushStreamPreviewBatcher();
    const started = performance.now();
    view.draw(useChatStore.getState().agentMessages.ada!);
    walls.push(performance.now() - started);
    commits.push(commit);
  }
  const shown = bubbles();
  view.unmount();
  return { commits, walls, shown };
}

function openFigures() {
  const messages = history(5000);
  const started = performance.now();
  let commit = 0;
  const view = mount(messages, (_id, _phase, actual) => (commit += actual));
  const wall = performance.now() - started;
  const drawn = view.host.querySelectorAll('article.message').length;
  view.unmount();
  return { wall, commit, drawn };
}

let reported = false;

describe('chat view rendering', () => {
  bench(
    'streaming redraws and opening a long chat',
    () => {
      const stream = streamingFigures();
      const open = openFigures();
      if (reported) return;
      reported = true;
      process.stdout.write(
        [
          `streaming redraw, 200 preview writes into a chat of 201 messages (${stream.shown} drawn):`,
          `  React commit p50 ${percentile(stream.commits, 50).toFixed(2)} ms, p95 ${percentile(stream.commits, 95).toFixed(2)} ms, max ${Math.max(...stream.commits).toFixed(2)} ms`,
          `  write to screen p95 ${percentile(stream.walls, 95).toFixed(2)} ms`,
          `opening a chat of 5,000 messages: ${open.wall.toFixed(0)} ms (React commits ${open.commit.toFixed(0)} ms, ${open.drawn} messages drawn)`,
          '',
        ].join('\n'),
      );
    },
    { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 },
  );
});
