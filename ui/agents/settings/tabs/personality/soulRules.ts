// The soul file editor's rules: which text it opens with, what the stored draft becomes after an
// edit, and the file's badge.

import type { AgentOverride } from '../../../../conversations/store/types';
import type { SoulAnswer } from '../../../../foundation/api/types';

export interface SoulDraft {
  /** The unsaved text. */
  text: string;
  /** The file's text when the draft was started, to tell whether the agent changed it since. */
  base: string | null;
}

export function storedDraft(override: AgentOverride | undefined): SoulDraft | null {
  const text = override?.soulDraft;
  if (typeof text !== 'string') return null;
  const base = override?.soulDraftBase;
  return { text, base: typeof base === 'string' ? base : null };
}

/** What an edit stores: the draft, or nothing when the text is the file's own again. */
export function draftPatch(text: string, loaded: string, draft: SoulDraft | null): Pick<AgentOverride, 'soulDraft' | 'soulDraftBase'> {
  if (text === loaded) return { soulDraft: undefined, soulDraftBase: undefined };
  return { soulDraft: text, soulDraftBase: draft?.base ?? loaded };
}

export interface SoulStart {
  text: string;
  /** The draft was the same as the file and is dropped. */
  dropDraft: boolean;
  /** The agent rewrote the file after the draft was started. */
  changedMeanwhile: boolean;
}

/** A stored draft that differs from the file wins; one equal to it is dropped. */
export function soulStart(content: string, draft: SoulDraft | null): SoulStart {
  if (!draft) return { text: content, dropDraft: false, changedMeanwhile: false };
  if (draft.text === content) return { text: content, dropDraft: true, changedMeanwhile: false };
  return { text: draft.text, dropDraft: false, changedMeanwhile: draft.base !== null && draft.base !== content };
}

export function soulBadge(soul: Pick<SoulAnswer, 'exists' | 'hatched'>): 'hatched' | 'hatching' | 'new' {
  if (soul.hatched) return 'hatched';
  return soul.exists ? 'hatching' : 'new';
}
