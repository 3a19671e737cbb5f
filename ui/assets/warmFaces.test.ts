import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CHAT_FACES, resetWarmFacesForTest, warmChatFaces } from './warmFaces';

describe('warmChatFaces', () => {
  beforeEach(() => resetWarmFacesForTest());

  it('loads every face of the chat once the page is idle, and only once a page', () => {
    const load = vi.fn((_face: string) => Promise.resolve([] as FontFace[]));
    const idle: Array<() => void> = [];
    warmChatFaces({ load }, (run) => idle.push(run));
    expect(load).not.toHaveBeenCalled();
    idle.forEach((run) => run());
    expect(load.mock.calls.map(([face]) => face)).toEqual([...CHAT_FACES]);

    warmChatFaces({ load }, (run) => idle.push(run));
    expect(idle).toHaveLength(1);
  });

  it('leaves a face that cannot load to the fallback without an unhandled failure', async () => {
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    try {
      warmChatFaces({ load: () => Promise.reject(new Error('network')) }, (run) => run());
      await new Promise((done) => setTimeout(done, 0));
      expect(unhandled).not.toHaveBeenCalled();
    } finally {
      process.off('unhandledRejection', unhandled);
    }
  });
});
