import { describe, expect, it, vi } from 'vitest';
import { createQuotaSafeStorage } from './quotaSafeStorage';

type State = { items: string[] };

/** A storage that refuses any entry longer than `limit` characters, like a full quota. */
function limitedStorage(limit: number) {
  const data = new Map<string, string>();
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: vi.fn((k: string, v: string) => {
      if (v.length > limit) throw new DOMException('quota', 'QuotaExceededError');
      data.set(k, v);
    }),
    removeItem: (k: string) => void data.delete(k),
  };
}

const keepLast = (n: number) => (s: State): State => ({ items: s.items.slice(s.items.length - n) });
const value = (n: number) => ({ state: { items: Array.from({ length: n }, (_, i) => `item-${i}`) }, version: 1 });

describe('createQuotaSafeStorage', () => {
  it('writes as is when it fits, and reads back the parsed entry', () => {
    const storage = limitedStorage(10_000);
    const safe = createQuotaSafeStorage<State>(() => storage, [keepLast(1)]);
    safe.setItem('s', value(3));
    expect(safe.getItem('s')).toEqual(value(3));
    expect(storage.setItem).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['first fallback fits', 100, 1, ['item-8', 'item-9']],
    ['only the last fallback fits', 45, 2, []],
  ])('%s', (_name, limit, step, expected) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const storage = limitedStorage(limit);
    const safe = createQuotaSafeStorage<State>(() => storage, [keepLast(2), keepLast(0)]);
    safe.setItem('s', value(10));
    safe.setItem('s', value(10));
    expect(JSON.parse(storage.data.get('s')!).state.items).toEqual(expected);
    // Warned once, not on every write.
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith(`[persist] "s" did not fit in storage; saved a smaller copy (step ${step} of 2).`);
  });

  it('keeps the previous entry and warns once when nothing fits; a later full write re-arms the warning', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    let limit = 1_000;
    const storage = limitedStorage(0);
    storage.setItem.mockImplementation((k: string, v: string) => {
      if (v.length > limit) throw new DOMException('quota', 'QuotaExceededError');
      storage.data.set(k, v);
    });
    const safe = createQuotaSafeStorage<State>(() => storage, [keepLast(2)]);
    safe.setItem('s', value(2));
    const previous = storage.data.get('s');
    limit = 5;
    safe.setItem('s', value(10));
    safe.setItem('s', value(11));
    expect(storage.data.get('s')).toBe(previous);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0][0]).toBe('[persist] could not save "s"; keeping the previous copy.');
    expect(warn.mock.calls[0][1]).toBeInstanceOf(DOMException);

    limit = 1_000;
    safe.setItem('s', value(1));
    limit = 5;
    safe.setItem('s', value(10));
    expect(warn).toHaveBeenCalledTimes(2);
  });

  it('hands the fit rule the budget and the current size, and writes what it returns', () => {
    const storage = limitedStorage(10_000);
    const fit = vi.fn((s: State, budget: number, used: number) => {
      expect(used).toBe(JSON.stringify(s).length);
      // Drop from the front until the state fits the budget.
      let items = s.items;
      while (JSON.stringify({ items }).length > budget) items = items.slice(1);
      return { items };
    });
    const safe = createQuotaSafeStorage<State>(() => storage, [], { maxChars: 120, fit });
    safe.setItem('s', value(20));
    const written = storage.data.get('s')!;
    expect(written.length).toBeLessThanOrEqual(120);
    // The budget is the limit minus the wrapper {"state":…,"version":1}.
    const overhead = JSON.stringify({ state: null, version: 1 }).length - 4;
    expect(fit).toHaveBeenCalledWith(expect.anything(), 120 - overhead, expect.any(Number));
    expect(JSON.parse(written).state.items.at(-1)).toBe('item-19');
  });

  it('does not call the fit rule when the entry is within the limit', () => {
    const fit = vi.fn((s: State) => s);
    const safe = createQuotaSafeStorage<State>(() => limitedStorage(10_000), [], { maxChars: 10_000, fit });
    safe.setItem('s', value(3));
    expect(fit).not.toHaveBeenCalled();
  });

  it.each([
    ['unreadable text', () => ({ getItem: () => '{not json', setItem: () => {}, removeItem: () => {} })],
    ['storage that throws', () => ({ getItem: () => { throw new Error('denied'); }, setItem: () => {}, removeItem: () => {} })],
    ['no storage at all', () => null],
  ])('reads nothing from %s', (_name, getStorage) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const safe = createQuotaSafeStorage<State>(getStorage, []);
    expect(safe.getItem('s')).toBeNull();
    expect(() => safe.setItem('s', value(1))).not.toThrow();
    expect(() => safe.removeItem('s')).not.toThrow();
  });
});
