// A reply can be the first text in a page to use a face: its first italic word, its first bold
// heading, its first code. The face's file then arrives while the reply streams, and the engine
// lays out again every box set in that family (thousands in a long chat), in the middle of the
// stream. Loading the faces the chat's Markdown uses once the page is idle moves that one layout
// to a moment when nothing is waiting for it.

/** The faces Markdown in a message can ask for, beyond the body text's own. */
export const CHAT_FACES = [
  'italic 400 1em "Hanken Grotesk"',
  '700 1em "Hanken Grotesk"',
  'italic 700 1em "Hanken Grotesk"',
  '400 1em "Fragment Mono"',
] as const;

/** How long an idle moment may be waited for before the faces are loaded anyway. */
const IDLE_WAIT_MS = 3000;

type WhenIdle = (run: () => void) => void;

const whenPageIdle: WhenIdle = (run) => {
  if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(run, { timeout: IDLE_WAIT_MS });
  else window.setTimeout(run, IDLE_WAIT_MS);
};

let warming = false;

/** Loads the chat's faces at the page's next idle moment; later calls do nothing. */
export function warmChatFaces(fonts: Pick<FontFaceSet, 'load'> | undefined = document.fonts, whenIdle: WhenIdle = whenPageIdle): void {
  if (warming || !fonts) return;
  warming = true;
  whenIdle(() => {
    // A face that cannot load is drawn in the fallback, as it would be without this.
    for (const face of CHAT_FACES) fonts.load(face).catch(() => {});
  });
}

/** Lets a test start again from a page that has warmed nothing. */
export function resetWarmFacesForTest(): void {
  warming = false;
}
