import { useCallback, useSyncExternalStore } from 'react';

// One list per query for each `matchMedia` (a test may put in its own): every call makes a new
// list for the document to evaluate and keep, and React reads the answer on every render of
// every component that follows it, several times per streamed piece of a reply.
const listsByMatcher = new WeakMap<object, Map<string, MediaQueryList>>();

/** The window's list for `query`, made once; null where there is no matchMedia. */
export function mediaQueryList(query: string): MediaQueryList | null {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return null;
  const matcher = window.matchMedia;
  let lists = listsByMatcher.get(matcher);
  if (!lists) {
    lists = new Map();
    listsByMatcher.set(matcher, lists);
  }
  let list = lists.get(query);
  if (!list) {
    list = matcher.call(window, query);
    lists.set(query, list);
  }
  return list;
}

/** Whether a media query matches now, redrawn when it changes; `fallback` where there is no matchMedia. */
export function useMediaQuery(query: string, fallback = true): boolean {
  const subscribe = useCallback(
    (onChange: () => void) => {
      const list = mediaQueryList(query);
      if (!list) return () => {};
      list.addEventListener('change', onChange);
      return () => list.removeEventListener('change', onChange);
    },
    [query],
  );
  const read = () => mediaQueryList(query)?.matches ?? fallback;
  return useSyncExternalStore(subscribe, read, () => fallback);
}
