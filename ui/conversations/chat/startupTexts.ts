// Texts of the agent start-up card: the configuration errors that keep an agent from starting
// and the advice on fixing them in its tolve.yaml.

import type { ConfigError } from '../../foundation/api/types';

/** A piece of a sentence; `code` pieces are drawn in monospace. */
export type Segment = { text: string } | { code: string };

function withStop(text: string): string {
  const t = text.trim();
  return !t || /[.!?]$/.test(t) ? t : `${t}.`;
}

/** "<reason>. <effect>." — the text after the field name and " — ". */
export function configErrorText(error: ConfigError): string {
  return [error.reason ?? '', error.effect ?? ''].map(withStop).filter(Boolean).join(' ');
}

export function blockingErrors(errors: readonly ConfigError[] | undefined): ConfigError[] {
  return (errors ?? []).filter((e) => e.blocks_start === true);
}

/** Settings the file holds as a whole line are corrected; others are written back as a block. */
function isCorrected(field: string): boolean {
  return field === 'engine' || field === 'codex' || field === 'gemini' || field.includes('.');
}

function listed(fields: readonly string[]): Segment[] {
  return fields.flatMap((field, i) => (i === 0 ? [{ code: field }] : [{ text: ', ' }, { code: field }]));
}

export type StartupEnding = 'crashed' | 'failed' | 'stopped';

export function fixingAdvice(fields: readonly string[], ending: StartupEnding, name: string): Segment[][] {
  const corrected = fields.filter(isCorrected);
  const writeBack = fields.filter((f) => !isCorrected(f));
  const first: Segment[] = [{ text: 'Open tolve.yaml and' }];
  if (corrected.length) {
    first.push({ text: ' correct ' }, ...listed(corrected));
    first.push({ text: corrected.length > 1 ? ' as their lines above say' : ' as its line above says' });
  }
  if (corrected.length && writeBack.length) first.push({ text: ', and' });
  if (writeBack.length) {
    first.push({ text: writeBack.length > 1 ? ' write each of ' : ' write ' }, ...listed(writeBack));
    first.push({ text: ' back as a block of settings (indented ' }, { code: 'key: value' }, { text: ' lines)' });
  }
  const endings: Record<StartupEnding, string> = {
    crashed: `. Each automatic retry reads the file again, so once it is fixed ${name} starts by itself — no click needed.`,
    failed: `, then click Retry. Fixing the file alone won’t start ${name} now: automatic retrying has paused.`,
    stopped: `, then start ${name}.`,
  };
  first.push({ text: endings[ending] });

  const topLevel = fields.filter((f) => !f.includes('.'));
  if (topLevel.length === 0) return [first];
  const object: Segment[] =
    fields.length === 1 ? [{ text: 'it' }] : topLevel.length === 1 ? [{ code: topLevel[0] }] : [{ text: 'any of them' }];
  const pronoun = topLevel.length === 1 ? 'it' : 'they';
  const second: Segment[] = [
    { text: 'Deleting ' },
    ...object,
    { text: ` is not a fix: ${name} would start on default settings, without what ${pronoun} held.` },
  ];
  return [first, second];
}

export function segmentsText(segments: readonly Segment[]): string {
  return segments.map((s) => ('code' in s ? s.code : s.text)).join('');
}
