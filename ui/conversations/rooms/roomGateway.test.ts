import { describe, expect, it, vi } from 'vitest';
import { FakeWebSocket, fakeTimers, settle } from '../../test/fakeWebSocket';
import { RoomGateway, type RoomGatewayDeps } from './roomGateway';

function harness(options: { read?: () => Promise<Response>; intercept?: boolean } = {}) {
  FakeWebSocket.made = [];
  const timers = fakeTimers();
  const reads: string[] = [];
  const log = { warn: vi.fn(), error: vi.fn(), info: vi.fn() };
  const gateway = new RoomGateway('room 1', {
    WebSocket: FakeWebSocket as unknown as RoomGatewayDeps['WebSocket'],
    wsBase: 'ws://127.0.0.1:9410',
    withWsToken: async (url) => `${url}?token=tok`,
    authHeaders: async () => new Headers({ Authorization: 'Bearer tok' }),
    fetch: async (url) => {
      reads.push(url);
      return (options.read ?? (async () => Response.json({ id: 'room 1' })))();
    },
    interceptGatewayResponse: async () => options.intercept ?? false,
    random: () => 0,
    setTimeout: timers.setTimeout,
    clearTimeout: timers.clearTimeout,
    log,
  });
  return { gateway, live: timers.pending, fire: timers.fire, reads, log };
}

async function open(gateway: RoomGateway) {
  const opening = gateway.connect();
  await settle();
  FakeWebSocket.latest().serverOpen();
  await opening;
}

describe('room gateway', () => {
  it('opens the room stream with the token and hands on parsed frames', async () => {
    const h = harness();
    const frames: unknown[] = [];
    h.gateway.onFrame((f) => frames.push(f));
    h.gateway.onFrame(() => {
      throw new Error('a broken listener');
    });
    await open(h.gateway);
    expect(FakeWebSocket.latest().url).toBe('ws://127.0.0.1:9410/conversations/room%201/stream?token=tok');
    FakeWebSocket.latest().serverMessage('{"type":"snapshot"}');
    FakeWebSocket.latest().serverMessage('not json');
    FakeWebSocket.latest().serverMessage('[1]');
    expect(frames).toEqual([{ type: 'snapshot' }]);
    expect(h.log.error).toHaveBeenCalledWith('[roomGateway:room 1] frame handler error', expect.any(Error));
    expect(h.log.warn).toHaveBeenCalledWith('[roomGateway:room 1] parse error', expect.anything());
  });

  it('reconnects after drops with growing delays and starts over after an open', async () => {
    const h = harness();
    const reasons: string[] = [];
    h.gateway.onDisconnect((r) => reasons.push(r));
    await open(h.gateway);
    FakeWebSocket.latest().serverClose(1006);
    expect(reasons).toEqual(['code 1006']);
    const delays: number[] = [];
    for (let i = 0; i < 7; i += 1) {
      delays.push(h.live().at(-1)!.ms);
      await h.fire();
      // The socket never opens: the room read says it is there, so the next try is scheduled.
      FakeWebSocket.latest().serverClose(1006);
      await settle();
    }
    expect(delays).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    await h.fire();
    FakeWebSocket.latest().serverOpen();
    FakeWebSocket.latest().serverClose(1001, 'going away');
    expect(reasons.at(-1)).toBe('going away');
    expect(h.live().at(-1)!.ms).toBe(1000);
  });

  it('a 4004 close with the room gone reports not-found and never reconnects', async () => {
    const h = harness({ read: async () => new Response('{"detail":"No room"}', { status: 404 }) });
    const gone = vi.fn();
    const dropped = vi.fn();
    h.gateway.onNotFound(gone);
    h.gateway.onDisconnect(dropped);
    await open(h.gateway);
    FakeWebSocket.latest().serverClose(4004, 'room gone');
    await settle();
    expect(h.reads).toEqual(['http://127.0.0.1:9410/conversations/room%201']);
    expect(gone).toHaveBeenCalledOnce();
    expect(dropped).not.toHaveBeenCalled();
    expect(h.gateway.notFound).toBe(true);
    expect(h.live()).toEqual([]);
  });

  it('a socket refused for a missing room fails the open with the room named', async () => {
    const h = harness({ read: async () => new Response('{}', { status: 404 }) });
    const opening = h.gateway.connect();
    await settle();
    FakeWebSocket.latest().serverClose(1006);
    await expect(opening).rejects.toThrow("Room 'room 1' not found");
  });

  it.each([
    ['the room still answers', async () => Response.json({ id: 'room 1' }), false, 1],
    ['the room read fails outright', async () => Promise.reject(new TypeError('offline')), false, 1],
    ['the gateway reports the workspace starting (503)', async () => new Response('{}', { status: 503 }), true, 1],
    ['the gateway claims another status', async () => new Response('{}', { status: 401 }), true, 0],
  ])('a 4004 close when %s: reconnects %i times', async (_name, read, intercept, reconnects) => {
    const h = harness({ read, intercept });
    const dropped = vi.fn();
    h.gateway.onDisconnect(dropped);
    await open(h.gateway);
    FakeWebSocket.latest().serverClose(4004);
    await settle();
    expect(h.gateway.notFound).toBe(false);
    expect(h.live()).toHaveLength(reconnects);
    expect(dropped).toHaveBeenCalledTimes(reconnects);
  });

  it('a closed gateway ignores late events and schedules nothing', async () => {
    const h = harness();
    const frames = vi.fn();
    const dropped = vi.fn();
    h.gateway.onFrame(frames);
    h.gateway.onDisconnect(dropped);
    await open(h.gateway);
    const socket = FakeWebSocket.latest();
    h.gateway.close();
    expect(socket.closedByClient).toBe(true);
    expect(socket.listenerCount()).toBe(0);
    socket.serverMessage('{"type":"room_message"}');
    socket.serverClose(1000);
    expect(frames).not.toHaveBeenCalled();
    expect(dropped).not.toHaveBeenCalled();
    expect(h.live()).toEqual([]);
  });

  it('a close while the token is read aborts the open', async () => {
    const h = harness();
    const opening = h.gateway.connect();
    h.gateway.close();
    await expect(opening).rejects.toThrow('Connect aborted for room room 1');
    expect(FakeWebSocket.made).toEqual([]);
  });
});
