import { mediaQueryList, useMediaQuery } from '../foundation/frame/useMediaQuery';

const QUERY = '(prefers-reduced-motion: reduce)';

/** Whether the user asked for reduced motion, read now (false where the platform cannot tell). */
export function prefersReducedMotion(): boolean {
  return mediaQueryList(QUERY)?.matches ?? false;
}

/** Follows the reduced-motion setting live, so a change in the system settings applies at once. */
export function usePrefersReducedMotion(): boolean {
  return useMediaQuery(QUERY, false);
}
