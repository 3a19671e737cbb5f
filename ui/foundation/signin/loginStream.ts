// Reading the sign-in's stream: UTF-8 text cut at line breaks, with a bound on how long one line
// (or what is left after the last break) may grow, so a broken or hostile stream cannot make the
// page hold megabytes of text.

export const MAX_LOGIN_LINE_CHARS = 65536;

export class OversizedLoginEvent extends Error {
  constructor() {
    super('oversized login event');
    this.name = 'OversizedLoginEvent';
  }
}

/** The stream's lines without their line breaks; the text after the last break comes last. */
export async function* loginStreamLines(
  body: ReadableStream<Uint8Array>,
  maxChars: number = MAX_LOGIN_LINE_CHARS,
): AsyncGenerator<string> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let pending = '';
  try {
    for (;;) {
      const { done, value } = await reader.read();
      pending += done ? decoder.decode() : decoder.decode(value, { stream: true });
      let cut = pending.indexOf('\n');
      while (cut >= 0) {
        if (cut > maxChars) throw new OversizedLoginEvent();
        yield pending.slice(0, cut).replace(/\r$/, '');
        pending = pending.slice(cut + 1);
        cut = pending.indexOf('\n');
      }
      if (pending.length > maxChars) throw new OversizedLoginEvent();
      if (done) break;
    }
    if (pending !== '') yield pending;
  } finally {
    reader.releaseLock();
  }
}
