// Holds a chat's WebSocket off the page's main thread. A reply streams thousands of small messages
// a second, and receiving each one costs the thread that owns the socket far more than reading
// it; here they are gathered and handed to the page a few at a time, in order, with the socket's
// open, error and close events in their place among them.

import type { FromSocketWorker, ToSocketWorker } from './workerSocket';

/** How long received messages wait for company before they go to the page. */
const GATHER_MS = 8;

interface WorkerScope {
  postMessage: (message: FromSocketWorker) => void;
  onmessage: ((event: MessageEvent<ToSocketWorker>) => void) | null;
}

const scope = self as unknown as WorkerScope;
let ws: WebSocket | null = null;
let gathered: string[] = [];
let timer: ReturnType<typeof setTimeout> | null = null;

function handOver(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  if (gathered.length === 0) return;
  scope.postMessage({ kind: 'messages', data: gathered });
  gathered = [];
}

scope.onmessage = ({ data: command }) => {
  if (command.kind === 'open') {
    const socket = new WebSocket(command.url);
    ws = socket;
    socket.addEventListener('open', () => scope.postMessage({ kind: 'open' }));
    socket.addEventListener('message', (event: MessageEvent) => {
      gathered.push(typeof event.data === 'string' ? event.data : String(event.data));
      timer ??= setTimeout(handOver, GATHER_MS);
    });
    socket.addEventListener('error', () => {
      handOver();
      scope.postMessage({ kind: 'error' });
    });
    socket.addEventListener('close', (event) => {
      handOver();
      scope.postMessage({ kind: 'close', code: event.code, reason: event.reason, wasClean: event.wasClean });
    });
  } else if (command.kind === 'send') {
    ws?.send(command.data);
  } else {
    ws?.close();
  }
};
