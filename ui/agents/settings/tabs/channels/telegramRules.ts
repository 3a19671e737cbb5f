// The Telegram form's rules: reading the agent's `telegram` section, the id rules for the three
// lists and the home chat, and the write a save makes.

import type { AgentConfigDoc, Json } from '../../../../foundation/api/types';
import { getConfigPath, readFlag, setConfigPath, type ConfigChange } from '../../kit';

export type IdListName = 'users' | 'groups' | 'listenOnly';
export const ID_LISTS: readonly IdListName[] = ['users', 'groups', 'listenOnly'];

/** What the form saves, as the document says it. Ids are kept as their decimal text. */
export interface TelegramSettings {
  enabled: boolean;
  users: string[];
  groups: string[];
  listenOnly: string[];
  mainChat: string;
  narrate: boolean;
  presence: boolean;
}

export interface TelegramFields extends TelegramSettings {
  /** What is typed in each list's input, not added yet, and the refusal under it. */
  drafts: Record<IdListName, string>;
  errors: Record<IdListName, string>;
}

const MEMBERS: Record<IdListName, string> = { users: 'allowed_user_ids', groups: 'allowed_chat_ids', listenOnly: 'listen_only_chat_ids' };
const OFF_TEXTS = new Set(['false', '0', 'no', 'off', '']);
const WHOLE = /^-?\d+$/;

/** The switch: off without a section, on when the member is missing, else off only for false and the "off" texts. */
export function readTelegramEnabled(doc: AgentConfigDoc): boolean {
  const section = getConfigPath(doc, ['telegram']);
  if (section === undefined) return false;
  const value = getConfigPath(section, ['enabled']);
  if (value === undefined) return true;
  if (value === false) return false;
  return !(typeof value === 'string' && OFF_TEXTS.has(value.trim().toLowerCase()));
}

/** An id as its canonical text, when `text` is an optional minus sign and digits forming a safe integer. */
export function telegramId(text: string): string | null {
  const trimmed = text.trim();
  if (!WHOLE.test(trimmed)) return null;
  const value = Number(trimmed);
  return Number.isSafeInteger(value) ? String(value === 0 ? 0 : value) : null;
}

/** A list of ids from a list or a comma-separated text; entries that are not ids and repeats are dropped. */
export function readIdList(value: Json | undefined): string[] {
  const entries = Array.isArray(value) ? value : typeof value === 'string' ? value.split(',') : [];
  const ids: string[] = [];
  for (const entry of entries) {
    const id = typeof entry === 'number' || typeof entry === 'string' ? telegramId(String(entry)) : null;
    if (id !== null && !ids.includes(id)) ids.push(id);
  }
  return ids;
}

export function readTelegram(doc: AgentConfigDoc): TelegramSettings {
  const section = getConfigPath(doc, ['telegram']);
  const member = (name: string) => getConfigPath(section, [name]);
  const mainChat = member('main_chat_id');
  const narrate = member('narrate_tools');
  return {
    enabled: readTelegramEnabled(doc),
    users: readIdList(member(MEMBERS.users)),
    groups: readIdList(member(MEMBERS.groups)),
    listenOnly: readIdList(member(MEMBERS.listenOnly)),
    mainChat: typeof mainChat === 'string' || typeof mainChat === 'number' ? String(mainChat) : '',
    narrate: readFlag(narrate === undefined ? member('narration') : narrate, true),
    presence: readFlag(member('presence'), true),
  };
}

export function telegramFields(settings: TelegramSettings): TelegramFields {
  return { ...settings, drafts: { users: '', groups: '', listenOnly: '' }, errors: { users: '', groups: '', listenOnly: '' } };
}

/** Why `text` cannot be added to `list`, else the id to add. */
export function checkId(list: IdListName, text: string): { id: string } | { problem: string } {
  const id = telegramId(text);
  if (id !== null && id !== '0') {
    if (list === 'users' && id.startsWith('-')) {
      return { problem: `User ids are positive numbers. ${id} looks like a group id: add it under Groups it answers in.` };
    }
    return { id };
  }
  const shown = text.trim();
  return list === 'users'
    ? { problem: `“${shown}” isn’t a Telegram user id. A user id is a whole number, like 123456789.` }
    : { problem: `“${shown}” isn’t a Telegram group id. A group id is a whole number, usually negative, like -1001234567890.` };
}

const withId = (ids: readonly string[], id: string) => (ids.includes(id) ? [...ids] : [...ids, id]);

/** Adds what is typed in `list`'s input; a refusal stays under the input with the text as typed. */
export function addDraft(fields: TelegramFields, list: IdListName): TelegramFields {
  const text = fields.drafts[list];
  const checked = checkId(list, text);
  if ('problem' in checked) return { ...fields, errors: { ...fields.errors, [list]: checked.problem } };
  const next: TelegramFields = {
    ...fields,
    [list]: withId(fields[list], checked.id),
    drafts: { ...fields.drafts, [list]: '' },
    errors: { ...fields.errors, [list]: '' },
  };
  // A group it only listens to is a group it is in.
  if (list === 'listenOnly') next.groups = withId(next.groups, checked.id);
  return next;
}

/** Adds every id still typed; `ok` is false when one of them was refused. */
export function addTypedIds(fields: TelegramFields): { fields: TelegramFields; ok: boolean } {
  let next = fields;
  for (const list of ID_LISTS) {
    if (next.drafts[list].trim() !== '') next = addDraft(next, list);
  }
  return { fields: next, ok: ID_LISTS.every((list) => next.errors[list] === '') };
}

/** Why the home chat cannot be saved, else null. */
export function homeChatProblem(text: string, saved: string): string | null {
  const trimmed = text.trim();
  if (trimmed === saved.trim() || trimmed === '' || (WHOLE.test(trimmed) && Number(trimmed) !== 0)) return null;
  return `“${trimmed}” isn’t a Telegram chat id. Use a whole number, like 123456789 or -1001234567890.`;
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((id, i) => id === b[i]);

/**
 * The write of a save: the switch always; each list, the home chat and the two switches only when
 * they differ from what was saved. The groups it answers in include the ones it only listens to.
 */
export function telegramChange(saved: TelegramSettings, edited: TelegramSettings): ConfigChange {
  const groups = edited.listenOnly.reduce(withId, edited.groups);
  const writes: Array<[string, Json | undefined]> = [['enabled', edited.enabled]];
  const lists: Array<[IdListName, string[]]> = [
    ['users', edited.users],
    ['groups', groups],
    ['listenOnly', edited.listenOnly],
  ];
  for (const [list, ids] of lists) {
    if (!sameList(ids, saved[list])) writes.push([MEMBERS[list], ids.map(Number)]);
  }
  const mainChat = edited.mainChat.trim();
  if (mainChat !== saved.mainChat.trim()) writes.push(['main_chat_id', mainChat === '' ? undefined : mainChat]);
  if (edited.narrate !== saved.narrate) writes.push(['narrate_tools', edited.narrate]);
  if (edited.presence !== saved.presence) writes.push(['presence', edited.presence]);
  return (doc) => writes.reduce((next, [member, value]) => setConfigPath(next, ['telegram', member], value), doc);
}
