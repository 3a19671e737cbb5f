import { lazy, Suspense } from 'react';
import { useDesktopClaudeLogin } from '../signin/loginStore';

// The dialog's code loads the first time a sign-in starts, not with every page.
const ClaudeSignInDialog = lazy(() => import('../signin/ClaudeSignInDialog'));

/**
 * The place in every page's frame where the Claude sign-in dialog lives: shown while a sign-in
 * runs or its failure waits to be read.
 */
export function ClaudeSignInSlot() {
  const active = useDesktopClaudeLogin((state) => state.active);
  const failed = useDesktopClaudeLogin((state) => state.error !== null);
  if (!active && !failed) return null;
  return (
    <Suspense fallback={null}>
      <ClaudeSignInDialog />
    </Suspense>
  );
}
