// The two failures of every service call.

export class ApiError extends Error {
  readonly status: number;
  /** The service's explanation (`detail` of a JSON body) when it gave one as text. */
  readonly detail: string | null;

  constructor(status: number, bodyText: string) {
    super(`${status}: ${bodyText}`);
    this.name = 'ApiError';
    this.status = status;
    this.detail = detailOf(bodyText);
  }
}

/** The hosted gateway took over the page (a login redirect or its start-up overlay). */
export class GatewayInterruptError extends Error {
  readonly status: number;

  constructor(status: number) {
    super(`gateway interrupt (${status})`);
    this.name = 'GatewayInterruptError';
    this.status = status;
  }
}

function detailOf(bodyText: string): string | null {
  try {
    const body: unknown = JSON.parse(bodyText);
    if (typeof body === 'object' && body !== null && !Array.isArray(body)) {
      const detail = (body as { detail?: unknown }).detail;
      if (typeof detail === 'string') return detail;
    }
  } catch {
    // A plain-text body carries no detail.
  }
  return null;
}

/**
 * The one way a failure becomes the sentence shown next to the control that started it: the
 * service's `detail` when it gave one, else the error's message, else `fallback` (a failure that
 * says nothing of itself). Thrown texts (the shell's commands fail with one) count as messages.
 */
export function errorText(error: unknown, fallback = ''): string {
  const said = (value: unknown) => (typeof value === 'string' && value.trim() !== '' ? value : null);
  if (typeof error === 'string') return said(error) ?? fallback;
  if (typeof error === 'object' && error !== null) {
    const { detail, message } = error as { detail?: unknown; message?: unknown };
    return said(detail) ?? said(message) ?? fallback;
  }
  return fallback || (error === undefined || error === null ? '' : String(error));
}

/**
 * True for an `ApiError` 404, and for any other failure whose message (or text form) begins with
 * 404 as a word, as fetch wrappers and the service's own texts put it.
 */
export function isNotFoundError(error: unknown): boolean {
  if (error === null || error === undefined) return false;
  if (error instanceof ApiError) return error.status === 404;
  const text =
    typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string'
      ? (error as { message: string }).message
      : String(error);
  return /^\s*404\b/.test(text);
}

/** The agent slug a room participant address names ("agent:bob" → "bob"), else null. */
export function roomAddressSlug(address: string | null | undefined): string | null {
  if (!address) return null;
  const [kind, ...rest] = address.split(':');
  if (kind !== 'agent') return null;
  const slug = rest.join(':');
  return slug === '' ? null : slug;
}
