// Scrolling rules of the message list: follow the end only while the user is near it.

export const NEAR_END_PX = 150;

/** The sizes of the message list that its scrolling rules read. */
export type ListShape = Pick<HTMLElement, 'scrollHeight' | 'scrollTop' | 'clientHeight'>;

/**
 * Whether the way to the end is short enough to glide: at most one screen. A longer way (a chat
 * whose history has just arrived, a user far up who sends a message) is jumped, so the list does
 * not sweep through everything above and a scroll made meanwhile is not carried off by it.
 */
export function glidesToEnd(element: ListShape): boolean {
  return element.scrollHeight - element.scrollTop - element.clientHeight <= element.clientHeight;
}

export function isNearEnd(element: ListShape): boolean {
  return element.scrollHeight - element.scrollTop - element.clientHeight <= NEAR_END_PX;
}

export interface ThrottleTimers {
  now: () => number;
  set: (run: () => void, ms: number) => unknown;
  clear: (handle: unknown) => void;
}

/**
 * Runs at most once per window; a request inside the window is delivered at its end, once.
 */
export function createThrottle(run: () => void, windowMs: number, timers: ThrottleTimers) {
  let last = -Infinity;
  let pending: unknown = null;
  const fire = () => {
    pending = null;
    last = timers.now();
    run();
  };
  return {
    request() {
      if (pending !== null) return;
      const wait = last + windowMs - timers.now();
      if (wait <= 0) fire();
      else pending = timers.set(fire, wait);
    },
    cancel() {
      if (pending !== null) timers.clear(pending);
      pending = null;
    },
  };
}

/**
 * Whether the list keeps following the end after a scroll event. Reaching the end turns following
 * on and scrolling up away from it turns it off; scrolling down (the list's own smooth scroll
 * passes through positions far from an end that keeps moving) leaves it as it was.
 */
export function followsAfterScroll(following: boolean, scroll: { top: number; previousTop: number; nearEnd: boolean }): boolean {
  if (scroll.nearEnd) return true;
  if (scroll.top < scroll.previousTop) return false;
  return following;
}
