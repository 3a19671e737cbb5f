// Rules of the tab "Model & memory" that are not about one control's drawing.

import type { AgentConfigDoc } from '../../../../foundation/api/types';

export const OTHER_RUNTIME = 'This agent now runs on another runtime. Reopen this page to change it.';

/** Refuses a Claude setting for a document that, read afresh, no longer runs on Claude. */
export function claudeGuard(doc: AgentConfigDoc): void {
  if ((doc.engine ?? 'claude') !== 'claude') throw new Error(OTHER_RUNTIME);
}

export type CapEntry = { ok: true; value: number | undefined } | { ok: false };

export const CAP_REFUSED = 'Enter an amount above $0, or leave it empty for no cap.';

/**
 * A typed spending cap: empty removes it; otherwise a leading "$" and blanks are dropped and the
 * rest must be digits with an optional fraction (".5" too) above 0.
 */
export function parseSpendingCap(text: string): CapEntry {
  const trimmed = text.trim();
  if (trimmed === '') return { ok: true, value: undefined };
  const amount = trimmed.replace(/^\$/, '').trim();
  if (!/^(\d+(\.\d*)?|\.\d+)$/.test(amount)) return { ok: false };
  const value = Number(amount);
  return Number.isFinite(value) && value > 0 ? { ok: true, value } : { ok: false };
}

export type ModelBody = 'openrouter' | 'claude' | 'codex' | 'gemini';

/** Which model settings the tab shows: the store's runtime, else the document's, on Claude's access. */
export function modelBody(storeEngine: string | undefined, docEngine: unknown, authMode: string | null): ModelBody {
  const engine = storeEngine ?? (typeof docEngine === 'string' && docEngine ? docEngine : 'claude');
  if (engine === 'codex' || engine === 'gemini') return engine;
  return authMode === 'openrouter' ? 'openrouter' : 'claude';
}
