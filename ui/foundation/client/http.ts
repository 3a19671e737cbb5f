// The request helpers every catalogue operation goes through: base address, token header and
// typed errors in one place.

import { BASE } from './config';
import { ApiError, GatewayInterruptError } from './errors';
import { interceptGatewayResponse } from './gateway';
import { authHeaders } from './token';

export interface RequestOptions {
  method?: string;
  body?: BodyInit | null;
  headers?: HeadersInit;
  cache?: RequestCache;
  signal?: AbortSignal | null;
}

export interface StatusBody {
  status: number;
  /** The parsed JSON body, or undefined when it does not parse. */
  body: unknown;
}

async function send(path: string, options: RequestOptions = {}): Promise<Response> {
  const init: RequestInit = { headers: await authHeaders(options.headers) };
  if (options.method !== undefined) init.method = options.method;
  if (options.body !== undefined) init.body = options.body;
  if (options.cache !== undefined) init.cache = options.cache;
  if (options.signal !== undefined) init.signal = options.signal;
  return fetch(`${BASE}${path}`, init);
}

/** The error a failed answer stands for. */
export async function responseError(response: Response): Promise<ApiError | GatewayInterruptError> {
  if (await interceptGatewayResponse(response)) return new GatewayInterruptError(response.status);
  return new ApiError(response.status, await response.text());
}

// Answers that say nothing (204, or an empty 200) give null rather than a parse failure.
async function parseJson(response: Response): Promise<unknown> {
  const text = await response.text();
  return text.trim() === '' ? null : (JSON.parse(text) as unknown);
}

/** The parsed answer; throws `ApiError` (or `GatewayInterruptError`) for a failed status. */
export async function fetchJson<T = unknown>(path: string, options?: RequestOptions): Promise<T> {
  const response = await send(path, options);
  if (!response.ok) throw await responseError(response);
  return (await parseJson(response)) as T;
}

/** The answer as text; throws like `fetchJson`. */
export async function fetchText(path: string, options?: RequestOptions): Promise<string> {
  const response = await send(path, options);
  if (!response.ok) throw await responseError(response);
  return response.text();
}

/** The parsed answer, or null on any failure; never throws. */
export async function fetchJsonOrNull<T = unknown>(path: string, options?: RequestOptions): Promise<T | null> {
  try {
    const response = await send(path, options);
    if (!response.ok) return null;
    return (await parseJson(response)) as T | null;
  } catch {
    return null;
  }
}

/** Status and parsed body of any answer; null when the request itself failed. */
export async function fetchStatusBody(path: string, options?: RequestOptions): Promise<StatusBody | null> {
  let response: Response;
  try {
    response = await send(path, options);
  } catch {
    return null;
  }
  let body: unknown;
  try {
    body = JSON.parse(await response.text());
  } catch {
    body = undefined;
  }
  return { status: response.status, body };
}
