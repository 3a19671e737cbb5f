import { useSyncExternalStore } from 'react';
import { mediaQueryList } from '../foundation/frame/useMediaQuery';

const QUERY = '(prefers-reduced-motion: reduce)';

const mediaQuery = () => mediaQueryList(QUERY);

/** Whether the user asked for reduced motion, read now (false where the platform cannot tell). */
export function prefersReducedMotion(): boolean {
  return mediaQuery()?.matches ?? false;
}

function subscribe(onChange: () => void): () => void {
  const query = mediaQuery();
  if (!query) return () => {};
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}

/** Follows the reduced-motion setting live, so a change in the system settings applies at once. */
export function usePrefersReducedMotion(): boolean {
  return useSyncExternalStore(subscribe, prefersReducedMotion, () => false);
}
