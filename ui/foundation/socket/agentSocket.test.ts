import { describe, expect, it, vi } from 'vitest';
import { FakeWebSocket, fakeTimers, settle, type FakeTimer } from '../../test/fakeWebSocket';
import { reconnectDelay, TolveAgentSocket, type AgentSocketDeps } from './agentSocket';

interface Harness {
  socket: TolveAgentSocket;
  timers: FakeTimer[];
  statusRequests: Array<{ url: string; authorization: string | null }>;
  log: { warn: ReturnType<typeof vi.fn>; error: ReturnType<typeof vi.fn>; info: ReturnType<typeof vi.fn> };
  latest: () => FakeWebSocket;
}

type StatusAnswer = () => Promise<Response>;

function harness(options: { status?: StatusAnswer; target?: 'desktop' | 'web'; random?: number; session?: string; intercept?: boolean; withWsToken?: AgentSocketDeps['withWsToken'] } = {}): Harness {
  FakeWebSocket.made = [];
  const timers = fakeTimers();
  const statusRequests: Harness['statusRequests'] = [];
  const log = { warn: vi.fn(), error: vi.fn(), info: vi.fn() };
  const status = options.status ?? (async () => Response.json({ status: 'running' }));
  const socket = new TolveAgentSocket('ada', options.session, {
    WebSocket: FakeWebSocket as unknown as AgentSocketDeps['WebSocket'],
    wsBase: 'ws://127.0.0.1:9410',
    target: options.target ?? 'desktop',
    withWsToken: options.withWsToken ?? (async (url) => `${url}&token=tok`),
    authHeaders: async () => new Headers({ Authorization: 'Bearer tok' }),
    fetch: async (url, init) => {
      statusRequests.push({ url, authorization: new Headers(init?.headers).get('Authorization') });
      return status();
    },
    interceptGatewayResponse: async () => options.intercept ?? false,
    random: () => options.random ?? 0,
    setTimeout: timers.setTimeout,
    clearTimeout: timers.clearTimeout,
    log,
  });
  return { socket, timers: timers.made, statusRequests, log, latest: () => FakeWebSocket.made[FakeWebSocket.made.length - 1] };
}

async function connected(h: Harness): Promise<void> {
  const opening = h.socket.connect();
  await settle();
  h.latest().serverOpen();
  await opening;
}

describe('reconnect delay', () => {
  it.each([
    [0, 0, 1000],
    [0, 0.99999, 1200],
    [1, 0.5, 2200],
    [4, 0, 16000],
    [5, 0, 30000],
    [5, 0.99999, 36000],
    [12, 0.25, 31500],
  ])('attempt %i with random %f waits %i ms', (attempt, random, delay) => {
    expect(reconnectDelay(attempt, () => random)).toBe(delay);
  });
});

describe('TolveAgentSocket', () => {
  it('opens the chat address with the session slug and the token', async () => {
    const h = harness({ session: 'desk-0123456789ab' });
    await connected(h);
    expect(h.latest().url).toBe('ws://127.0.0.1:9410/agents/ada/chat?session_slug=desk-0123456789ab&token=tok');
    expect([h.socket.connected, h.socket.connecting, h.socket.isReconnecting]).toEqual([true, false, false]);
  });

  it.each([
    [0, 1],
    [0.99999, 1.2],
  ])('backs off 1, 2, 4, 8, 16, then 30 s (× %f jitter) while the service drops the connection', async (random, factor) => {
    const h = harness({ random });
    const disconnects: string[] = [];
    const reconnects = vi.fn();
    h.socket.onDisconnect((reason) => disconnects.push(reason));
    h.socket.onReconnect(reconnects);
    await connected(h);
    h.latest().serverClose(1006);
    expect(disconnects).toEqual(['code 1006']);
    for (let i = 0; i < 6; i++) {
      h.timers[i].run();
      await settle();
      h.latest().serverClose(1006, 'network down');
      await settle();
    }
    expect(h.timers.map((t) => t.ms)).toEqual(
      [1000, 2000, 4000, 8000, 16000, 30000, 30000].map((ms) => Math.round(ms * factor)),
    );
    expect(h.socket.isReconnecting).toBe(true);
    // Failed reconnects reject their own open; the listeners heard only the first drop.
    expect(disconnects).toHaveLength(1);
    h.timers[6].run();
    await settle();
    h.latest().serverOpen();
    await settle();
    expect(reconnects).toHaveBeenCalledTimes(1);
    expect(h.socket.isReconnecting).toBe(false);
  });

  it('a 4004 close right after opening, with the agent stopped, is not running and not retried', async () => {
    const h = harness({ status: async () => Response.json({ status: 'stopped' }) });
    const notRunning = vi.fn();
    const disconnected = vi.fn();
    h.socket.onNotRunning(notRunning);
    h.socket.onDisconnect(disconnected);
    await connected(h);
    h.latest().serverClose(4004, 'agent not running');
    await settle();
    expect(h.socket.notRunning).toBe(true);
    expect(notRunning).toHaveBeenCalledTimes(1);
    expect(disconnected).not.toHaveBeenCalled();
    expect(h.timers).toHaveLength(0);
    expect(h.statusRequests).toEqual([{ url: 'http://127.0.0.1:9410/agents/ada/status', authorization: 'Bearer tok' }]);
  });

  it.each([
    ['desktop', 'unreachable', () => Promise.reject(new TypeError('Failed to fetch')), "Agent 'ada' is not running", true],
    ['web', 'unreachable', () => Promise.reject(new TypeError('Failed to fetch')), 'Connection closed before open: code 1006', false],
    ['desktop', 'answering 500', async () => new Response('x', { status: 500 }), "Agent 'ada' is not running", true],
    ['web', 'answering 500', async () => new Response('x', { status: 500 }), 'Connection closed before open: code 1006', false],
    ['desktop', 'unreadable status', async () => new Response('<html>'), "Agent 'ada' is not running", true],
    ['desktop', 'running', async () => Response.json({ status: 'running' }), 'Connection closed before open: code 1006', false],
  ] as const)('%s build, close before open with the service %s', async (target, _what, status, message, notRunning) => {
    const h = harness({ target, status });
    const opening = h.socket.connect();
    await settle();
    h.latest().serverClose(1006);
    await expect(opening).rejects.toThrow(message);
    expect(h.socket.notRunning).toBe(notRunning);
    expect(h.timers).toHaveLength(notRunning ? 0 : 1);
  });

  it('a gateway refusal of the status check halts the socket: no reconnect', async () => {
    const h = harness({ target: 'web', status: async () => new Response('', { status: 401 }), intercept: true });
    const opening = h.socket.connect();
    await settle();
    h.latest().serverClose(1006);
    await expect(opening).rejects.toThrow('Connection closed before open: code 1006');
    expect(h.timers).toHaveLength(0);
  });

  it('a gateway 503 on the status check keeps retrying', async () => {
    const h = harness({ target: 'web', status: async () => new Response('{}', { status: 503 }), intercept: true });
    const opening = h.socket.connect();
    await settle();
    h.latest().serverClose(1006);
    await expect(opening).rejects.toThrow('Connection closed before open');
    expect(h.timers).toHaveLength(1);
  });

  it('close() while the token is read aborts the connect and makes no connection', async () => {
    let release: (url: string) => void = () => undefined;
    const h = harness({ withWsToken: (url) => new Promise((resolve) => (release = () => resolve(url))) });
    const opening = h.socket.connect();
    h.socket.close();
    release('');
    await expect(opening).rejects.toThrow('Connect aborted for agent ada');
    expect(FakeWebSocket.made).toHaveLength(0);
    expect(h.socket.connecting).toBe(false);
  });

  it('close() detaches the connection: no disconnect, no reconnect', async () => {
    const h = harness();
    const disconnected = vi.fn();
    h.socket.onDisconnect(disconnected);
    await connected(h);
    const ws = h.latest();
    h.socket.close();
    ws.serverClose(1000);
    expect(ws.closedByClient).toBe(true);
    expect(disconnected).not.toHaveBeenCalled();
    expect(h.timers).toHaveLength(0);
    expect(h.socket.isReconnecting).toBe(false);
  });

  it('drops unparsable data and keeps delivering; one failing listener does not stop the others', async () => {
    const h = harness();
    const seen: unknown[] = [];
    h.socket.onFrame(() => {
      throw new Error('listener bug');
    });
    h.socket.onFrame((frame) => seen.push(frame));
    await connected(h);
    h.latest().serverMessage('{"event_type":"TextDelta","te');
    h.latest().serverMessage('{"event_type":"TextDelta","text":"hi"}');
    expect(seen).toEqual([{ event_type: 'TextDelta', text: 'hi' }]);
    expect(h.log.warn).toHaveBeenCalledWith('[tolveGateway:ada] parse error', expect.anything());
    expect(h.log.error).toHaveBeenCalledWith('[tolveGateway:ada] frame handler error', expect.any(Error));
  });

  it('sends only when open, with session and attachments only when they say something', async () => {
    const h = harness();
    h.socket.send('too early');
    expect(h.log.warn).toHaveBeenCalledWith('[tolveGateway:ada] send skipped — not connected');
    await connected(h);
    h.socket.send('hello', 'main', []);
    h.socket.send('look', 'desk-0123456789ab', [{ inbox: 'a.png', filename: 'a.png', mime_type: 'image/png' }]);
    expect(h.latest().sent.map((s) => JSON.parse(s))).toEqual([
      { message: 'hello' },
      { message: 'look', session_slug: 'desk-0123456789ab', attachments: [{ inbox: 'a.png', filename: 'a.png', mime_type: 'image/png' }] },
    ]);
  });

  it('connect() cancels a pending reconnect and starts afresh', async () => {
    const h = harness();
    await connected(h);
    h.latest().serverClose(1006);
    expect(h.timers).toHaveLength(1);
    const opening = h.socket.connect();
    expect(h.timers[0].cleared).toBe(true);
    await settle();
    h.latest().serverOpen();
    await opening;
    h.latest().serverClose(1006);
    expect(h.timers[1].ms).toBe(1000);
  });
});

describe('TolveAgentSocket: state that stays true', () => {
  function deferredResponse() {
    let answer: (response: Response) => void = () => undefined;
    const promise = new Promise<Response>((resolve) => (answer = resolve));
    return { promise, answer };
  }

  it.each([
    ['stopped', 'not running'],
    ['running', 'a drop'],
  ])('a status answer of %s for a replaced connection is not taken as %s', async (status, _as) => {
    const check = deferredResponse();
    const h = harness({ status: () => check.promise });
    const notRunning = vi.fn();
    const disconnected = vi.fn();
    h.socket.onNotRunning(notRunning);
    h.socket.onDisconnect(disconnected);
    const first = h.socket.connect();
    await settle();
    h.latest().serverClose(1006);
    await settle();
    // The user asks again while the first close is still being explained.
    await connected(h);
    const fresh = h.latest();
    check.answer(Response.json({ status }));
    await expect(first).rejects.toThrow('Connect aborted for agent ada');
    await settle();
    expect([h.socket.connected, h.socket.notRunning, h.socket.isReconnecting]).toEqual([true, false, false]);
    expect(notRunning).not.toHaveBeenCalled();
    expect(disconnected).not.toHaveBeenCalled();
    expect(h.timers).toHaveLength(0);
    expect(fresh.closedByClient).toBe(false);
  });

  it('connecting is true exactly while an open is in flight, also when reading the token fails', async () => {
    const releases: Array<(url: string) => void> = [];
    let failNext = true;
    const h = harness({
      withWsToken: (url) => {
        if (failNext) {
          failNext = false;
          return Promise.reject(new Error('no token'));
        }
        return new Promise((resolve) => releases.push(() => resolve(`${url}&token=tok`)));
      },
    });
    const failing = h.socket.connect();
    expect(h.socket.connecting).toBe(true);
    await expect(failing).rejects.toThrow('no token');
    expect(h.socket.connecting).toBe(false);

    // An open overtaken by a newer one gives up without clearing the newer one's flag.
    const older = h.socket.connect();
    const newer = h.socket.connect();
    releases[0]('');
    await expect(older).rejects.toThrow('Connect aborted for agent ada');
    expect(h.socket.connecting).toBe(true);
    releases[1]('');
    await settle();
    h.latest().serverOpen();
    await newer;
    expect([h.socket.connecting, h.socket.connected]).toEqual([false, true]);
  });

  it.each(['connect', 'disconnect', 'reconnect'] as const)('a %s listener that throws never stops reconnection', async (which) => {
    const h = harness();
    const reconnects = vi.fn();
    const bug = () => {
      throw new Error('listener bug');
    };
    if (which === 'connect') h.socket.onConnect(bug);
    if (which === 'disconnect') h.socket.onDisconnect(bug);
    if (which === 'reconnect') h.socket.onReconnect(bug);
    h.socket.onReconnect(reconnects);
    await connected(h);
    h.latest().serverClose(1006);
    expect(h.timers).toHaveLength(1);
    h.timers[0].run();
    await settle();
    const second = h.latest();
    second.serverOpen();
    await settle();
    expect(reconnects).toHaveBeenCalledTimes(1);
    expect([h.socket.connected, h.socket.isReconnecting, second.closedByClient]).toEqual([true, false, false]);
    expect(h.timers).toHaveLength(1);
    expect(h.log.error).toHaveBeenCalledWith(`[tolveGateway:ada] ${which} handler error`, expect.any(Error));
  });

  it('send tells whether the frame went out', async () => {
    const h = harness();
    expect(h.socket.send('too early')).toBe(false);
    await connected(h);
    expect(h.socket.send('hello')).toBe(true);
  });
});
