import { describe, expect, it } from 'vitest';
import { WorkerSocket, type FromSocketWorker, type ToSocketWorker } from './workerSocket';

/** A worker double: records what the page posts and lets the test answer as the worker would. */
function fakeWorker() {
  const posted: ToSocketWorker[] = [];
  let terminated = false;
  const worker = {
    onmessage: null as ((event: MessageEvent<FromSocketWorker>) => void) | null,
    onerror: null as (() => void) | null,
    postMessage: (command: ToSocketWorker) => posted.push(command),
    terminate: () => {
      terminated = true;
    },
  };
  return {
    worker: worker as unknown as Worker,
    posted,
    terminated: () => terminated,
    answer: (message: FromSocketWorker) => worker.onmessage?.({ data: message } as MessageEvent<FromSocketWorker>),
    fail: () => worker.onerror?.(),
  };
}

function recorded(socket: WorkerSocket) {
  const seen: string[] = [];
  socket.addEventListener('open', () => seen.push('open'));
  socket.addEventListener('message', (event) => seen.push(`message ${(event as MessageEvent).data}`));
  socket.addEventListener('close', (event) => seen.push(`close ${(event as CloseEvent).code} ${(event as CloseEvent).reason}`));
  return seen;
}

describe('WorkerSocket', () => {
  it('asks the worker to connect, then gives every message on its own, in order, before the close', () => {
    const fake = fakeWorker();
    const socket = new WorkerSocket('ws://127.0.0.1:9410/agents/ada/chat', fake.worker);
    const seen = recorded(socket);
    expect(fake.posted).toEqual([{ kind: 'open', url: 'ws://127.0.0.1:9410/agents/ada/chat' }]);
    expect(socket.readyState).toBe(WebSocket.CONNECTING);

    fake.answer({ kind: 'open' });
    fake.answer({ kind: 'messages', data: ['{"a":1}', '{"a":2}'] });
    fake.answer({ kind: 'messages', data: ['{"a":3}'] });
    fake.answer({ kind: 'close', code: 4004, reason: 'not running', wasClean: true });
    fake.answer({ kind: 'messages', data: ['late'] });

    expect(seen).toEqual(['open', 'message {"a":1}', 'message {"a":2}', 'message {"a":3}', 'close 4004 not running']);
    expect(socket.readyState).toBe(WebSocket.CLOSED);
    expect(fake.terminated()).toBe(true);
  });

  it('sends only while open, and closes once', () => {
    const fake = fakeWorker();
    const socket = new WorkerSocket('ws://x', fake.worker);
    expect(() => socket.send('early')).toThrow(/not open/);
    fake.answer({ kind: 'open' });
    socket.send('hello');
    socket.close();
    socket.close();
    expect(socket.readyState).toBe(WebSocket.CLOSING);
    expect(fake.posted.slice(1)).toEqual([{ kind: 'send', data: 'hello' }, { kind: 'close' }]);
  });

  it('a worker that fails before the socket opened gives way to a socket on the page', () => {
    const fake = fakeWorker();
    const direct = Object.assign(new EventTarget(), { sent: [] as string[], send(data: string) { direct.sent.push(data); }, close() {} });
    const opened: string[] = [];
    const socket = new WorkerSocket('ws://x/chat', fake.worker, (url) => {
      opened.push(url);
      return direct as unknown as WebSocket;
    });
    const seen = recorded(socket);
    fake.fail();
    expect(fake.terminated()).toBe(true);
    expect(opened).toEqual(['ws://x/chat']);
    direct.dispatchEvent(new Event('open'));
    direct.dispatchEvent(new MessageEvent('message', { data: 'piece' }));
    socket.send('hello');
    direct.dispatchEvent(new CloseEvent('close', { code: 1000, reason: 'bye' }));
    expect(seen).toEqual(['open', 'message piece', 'close 1000 bye']);
    expect(direct.sent).toEqual(['hello']);
  });

  it('a worker that fails once open reads as a dropped connection; a removed listener hears nothing', () => {
    const fake = fakeWorker();
    const socket = new WorkerSocket('ws://x', fake.worker, () => {
      throw new Error('no second socket expected');
    });
    const seen = recorded(socket);
    const ignored: string[] = [];
    const listener = () => ignored.push('close');
    socket.addEventListener('close', listener);
    socket.removeEventListener('close', listener);
    fake.answer({ kind: 'open' });
    fake.fail();
    expect(seen).toEqual(['open', 'close 1006 ']);
    expect(ignored).toEqual([]);
  });
});
