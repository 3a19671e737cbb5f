// The operator bot's rules apart from the view: reading the typed user ids and telling how a test went.

import type { OperatorBotTestAnswer } from '../../../../foundation/api/types';

/** The ids split at blanks and commas, each once; or the sentence refusing the first bad part. */
export function readUserIds(text: string): { ids: number[] } | { problem: string } {
  const ids: number[] = [];
  for (const part of text.split(/[\s,]+/).filter(Boolean)) {
    const id = Number(part);
    if (!/^\d+$/.test(part) || !Number.isSafeInteger(id) || id <= 0) return { problem: `"${part}" isn't a Telegram user ID — they're digits only.` };
    if (!ids.includes(id)) ids.push(id);
  }
  return { ids };
}

export function testOutcome(answer: OperatorBotTestAnswer): string {
  const failed = answer.failed ?? [];
  if (failed.length === 0) return 'Test message sent to everyone — check Telegram.';
  const sent = answer.sent?.length ?? 0;
  const reasons = failed.map((f) => `${f.user_id} didn't get it: ${f.error ?? 'unknown error'}.`);
  return [`Sent to ${sent} of ${sent + failed.length}.`, ...reasons].join(' ');
}
