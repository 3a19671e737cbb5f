import { describe, expect, it } from 'vitest';
import type { RemoteContactsRecord } from '../../../../foundation/api/types';
import { contactChoices, contactLabel, contactStatusLabel, incomingNote, questionId, readContactNumber, requestProblem } from './contactsRules';

const record: RemoteContactsRecord = {
  configured: true,
  card: { name: 'Ada', number: '111122223333' },
  contacts: [
    { number: '444455556666', name: 'Bea', status: 'incoming' },
    { number: '777788889999', status: 'outgoing' },
  ],
  exchanges: [{ id: 'x', sender: '111122223333', recipient: '000011112222', status: 'cancelled' }],
};

describe('contact numbers', () => {
  it.each([
    ['444455556666', '444455556666'],
    ['  4444 5555-6666 ', '444455556666'],
    ['Bea\n4444 5555 6666', '444455556666'],
    ['4444 5555 6666\nBea', null],
    ['44445555666', null],
    ['4444555566667', null],
    ['abcd55556666', null],
  ])('reads %j as %j', (text, number) => expect(readContactNumber(text)).toBe(number));

  it.each([
    ['', ''],
    ['12345', 'Enter all 12 digits from the contact card.'],
    ['1111 2222 3333', 'Enter the other agent’s number.'],
    ['Bea\n4444 5555 6666', 'This number is already in your contacts.'],
    ['0000 1111 2222', ''],
  ])('a request for %j: %j', (text, problem) => expect(requestProblem(text, record)).toBe(problem));

  it.each([
    ['111122223333', 'Ada · 1111 2222 3333'],
    ['444455556666', 'Bea · 4444 5555 6666'],
    ['777788889999', '7777 8888 9999'],
  ])('labels %s as %j', (number, label) => expect(contactLabel(number, record)).toBe(label));
});

describe('the contact choice', () => {
  it('offers contacts, then the other parties of exchanges, never the own number', () => {
    expect(contactChoices(record)).toEqual(['444455556666', '777788889999', '000011112222']);
    expect(contactStatusLabel(undefined)).toBe('Disconnected');
  });

  it.each([
    [[], ''],
    [['incoming'], ' (1 incoming request)'],
    [['incoming', 'connected', 'incoming'], ' (2 incoming requests)'],
  ])('counts incoming requests in %j', (statuses, note) =>
    expect(incomingNote({ contacts: statuses.map((status, i) => ({ number: String(i), status })) })).toBe(note));
});

describe('question ids', () => {
  it('sets the version and variant bits and writes 32 lower-case hex digits', () => {
    expect(questionId(new Uint8Array(16).fill(0xff))).toBe('ffffffffffff4fffbfffffffffffffff');
    expect(questionId(new Uint8Array(16))).toBe('00000000000040008000000000000000');
    expect(questionId()).toMatch(/^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$/);
  });
});
