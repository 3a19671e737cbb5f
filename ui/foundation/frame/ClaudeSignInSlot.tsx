/**
 * The place in every page's frame where the Claude sign-in dialog lives, so any view can open it.
 * The account panels fill it; until they do it draws nothing.
 */
export function ClaudeSignInSlot() {
  return null;
}
