// The rules of the contacts tab, apart from the view: how numbers are read and shown, which
// parties the contact choice offers, and the id a question is sent under.

import type { RemoteContactsRecord } from '../../../../foundation/api/types';

const CONTACT_STATUS: Record<string, string> = { incoming: 'Incoming request', outgoing: 'Request sent', connected: 'Connected' };
const EXCHANGE_STATUS: Record<string, string> = {
  queued: 'Queued for delivery',
  processing: 'Preparing a reply',
  answered: 'Answered',
  cancelled: 'Cancelled',
  failed: 'Delivery or reply failed',
};

/** A party that is no contact any more (only its exchanges remain) shows as disconnected. */
export const contactStatusLabel = (status: string | undefined) => (status && CONTACT_STATUS[status]) || 'Disconnected';
export const exchangeStatusLabel = (status: string | undefined) => (status && EXCHANGE_STATUS[status]) || status || '';

/** Twelve digits in three groups of four. */
export const groupNumber = (number: string) => number.replace(/(\d{4})(?=\d)/g, '$1 ');

/** "{name} · {number}" when the card or the contacts know the name, else the grouped number. */
export function contactLabel(number: string, record: RemoteContactsRecord): string {
  const known = record.card?.number === number ? record.card.name : record.contacts?.find((c) => c.number === number)?.name;
  return known ? `${known} · ${groupNumber(number)}` : groupNumber(number);
}

/** The number in a pasted card or typed digits: the last line, without blanks and hyphens; null unless 12 digits. */
export function readContactNumber(text: string): string | null {
  const lines = text.trim().split(/\r?\n/);
  const digits = lines[lines.length - 1].replace(/[\s-]/g, '');
  return /^\d{12}$/.test(digits) ? digits : null;
}

/** Why the typed text cannot be requested, or '' when it can (or when nothing is typed). */
export function requestProblem(text: string, record: RemoteContactsRecord): string {
  if (!text.trim()) return '';
  const number = readContactNumber(text);
  if (!number) return 'Enter all 12 digits from the contact card.';
  if (number === record.card?.number) return 'Enter the other agent’s number.';
  if (record.contacts?.some((c) => c.number === number)) return 'This number is already in your contacts.';
  return '';
}

/** Every contact, then every other party of an exchange, each once. */
export function contactChoices(record: RemoteContactsRecord): string[] {
  const own = record.card?.number;
  const numbers = (record.contacts ?? []).map((c) => c.number);
  for (const exchange of record.exchanges ?? []) {
    for (const party of [exchange.sender, exchange.recipient]) if (party && party !== own) numbers.push(party);
  }
  return [...new Set(numbers)];
}

export function incomingNote(record: RemoteContactsRecord): string {
  const count = (record.contacts ?? []).filter((c) => c.status === 'incoming').length;
  if (count === 0) return '';
  return count === 1 ? ' (1 incoming request)' : ` (${count} incoming requests)`;
}

/** Sixteen random bytes with the version-4 and variant bits set, as 32 lower-case hex digits. */
export function questionId(bytes: Uint8Array = crypto.getRandomValues(new Uint8Array(16))): string {
  const id = Uint8Array.from(bytes);
  id[6] = (id[6] & 0x0f) + 64;
  id[8] = (id[8] & 0x3f) + 128;
  return Array.from(id, (byte) => byte.toString(16).padStart(2, '0')).join('');
}
