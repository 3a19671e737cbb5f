import { useCallback, useRef, useState } from 'react';
import { pageAttention, usePolling, windowTimers, type PageAttention, type PollTimers } from '../../../kit';

export const COLLECT_POLL_MS = 5000;

/**
 * What the service turned away lately, asked at once and every 5 seconds while `enabled` and while
 * the user looks at the page. A failed request counts as an empty list; only the latest answer counts.
 */
export function useCollected<T>(load: () => Promise<T[]>, enabled: boolean, attention: PageAttention = pageAttention, timers: PollTimers = windowTimers): T[] {
  const [items, setItems] = useState<T[]>([]);
  const latest = useRef(0);
  const loadRef = useRef(load);
  loadRef.current = load;

  const tick = useCallback(() => {
    const ticket = ++latest.current;
    loadRef.current().then(
      (next) => ticket === latest.current && setItems(next),
      () => ticket === latest.current && setItems([]),
    );
  }, []);

  usePolling(tick, COLLECT_POLL_MS, { enabled, attention, timers });
  return enabled ? items : [];
}
