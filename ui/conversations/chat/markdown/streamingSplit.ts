// The split of a streaming reply, taken in a worker (splitWorker.ts) so the page's main thread
// only draws. The page mirrors the worker's split: each answer names how many blocks of the
// previous split stay and brings the rest. Where the engine cannot run the worker, the page
// splits the text itself, as it does for every finished message.

import { useEffect, useReducer, useRef } from 'react';
import { splitMarkdown, type MarkdownSplit } from '../markdownSplit';
import { applyAnswer, type FromSplitWorker, type ToSplitWorker } from './splitProtocol';

type Receiver = (answer: FromSplitWorker) => void;

let worker: Worker | null = null;
/** Set once the worker could not be used: every split is then taken on the page. */
let workerFailed = false;
const receivers = new Map<number, Receiver>();
let nextKey = 1;
/**
 * A streaming text shorter than this is split on the page: parsing it costs less than a worker's
 * start and memory, and most replies stay this short.
 */
export const OFF_PAGE_FROM = 2000;
/** A worker with no reply to split is let go after this long, and its memory with it. */
const IDLE_WORKER_MS = 10_000;
let idleTimer: ReturnType<typeof setTimeout> | null = null;

function splitWorker(): Worker | null {
  if (workerFailed || typeof Worker === 'undefined') return null;
  if (idleTimer !== null) clearTimeout(idleTimer);
  idleTimer = null;
  if (worker) return worker;
  try {
    worker = new Worker(new URL('./splitWorker.ts', import.meta.url));
  } catch {
    workerFailed = true;
    return null;
  }
  worker.onmessage = (event: MessageEvent<FromSplitWorker>) => receivers.get(event.data.key)?.(event.data);
  worker.onerror = () => {
    workerFailed = true;
    worker?.terminate();
    worker = null;
    // Replies waiting for an answer are split on the page from their next piece on.
    for (const receive of receivers.values()) receive({ key: 0, text: '', keep: 0, blocks: [] });
    receivers.clear();
  };
  return worker;
}

function release(key: number): void {
  receivers.delete(key);
  if (receivers.size > 0 || !worker || idleTimer !== null) return;
  idleTimer = setTimeout(() => {
    idleTimer = null;
    if (receivers.size > 0) return;
    worker?.terminate();
    worker = null;
  }, IDLE_WORKER_MS);
}

/** Whether streaming replies are split in the worker: it has started, is not yet let go, and has not failed. */
export const splitWorkerInUse = (): boolean => worker !== null && !workerFailed;

/** One reply's conversation with the worker: at most one text in flight, the newest one next. */
class WorkerSplit {
  readonly key = nextKey++;
  mirror: MarkdownSplit | undefined;
  failed = false;
  private inFlight: string | null = null;
  private wanted: string | null = null;

  constructor(
    private readonly worker: Worker,
    private readonly changed: () => void,
  ) {
    receivers.set(this.key, (answer) => this.receive(answer));
  }

  request(text: string): void {
    if (this.failed || this.mirror?.text === text || this.inFlight === text) return;
    if (this.inFlight !== null) {
      this.wanted = text;
      return;
    }
    this.inFlight = text;
    this.worker.postMessage({ key: this.key, text } satisfies ToSplitWorker);
  }

  private receive(answer: FromSplitWorker): void {
    if (answer.key !== this.key) {
      this.failed = true;
    } else {
      this.mirror = applyAnswer(this.mirror, answer);
      this.inFlight = null;
      const wanted = this.wanted;
      this.wanted = null;
      if (wanted !== null) this.request(wanted);
    }
    this.changed();
  }

  close(): void {
    if (!this.failed) this.worker.postMessage({ key: this.key } satisfies ToSplitWorker);
    release(this.key);
  }
}

/**
 * The blocks of `text`. A long streaming text is split in the worker, and so is the finished text it
 * ends as (which can differ from what streamed: the service's own text replaces the joined
 * pieces); what is shown meanwhile is the newest answer, a few milliseconds behind the text at
 * most. Any other text, and every text where the worker cannot run, is split on the page,
 * continuing the split last shown.
 */
export function useMarkdownSplit(text: string, streaming: boolean): MarkdownSplit {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const shown = useRef<MarkdownSplit | undefined>(undefined);
  const remote = useRef<WorkerSplit | null>(null);

  if (streaming && !remote.current && text.length >= OFF_PAGE_FROM) {
    const worker = splitWorker();
    if (worker) remote.current = new WorkerSplit(worker, redraw);
  }
  const live = remote.current;
  if (live && !live.failed) {
    if (!streaming && live.mirror?.text === text) {
      live.close();
      remote.current = null;
    }
    // Until the first answer, the page splits the text it starts from itself.
    shown.current = live.mirror ?? shown.current ?? splitMarkdown(text);
  } else {
    remote.current = null;
    shown.current = splitMarkdown(text, shown.current);
  }

  useEffect(() => {
    remote.current?.request(text);
  }, [text, streaming]);
  useEffect(
    () => () => {
      remote.current?.close();
      remote.current = null;
    },
    [],
  );
  return shown.current;
}
