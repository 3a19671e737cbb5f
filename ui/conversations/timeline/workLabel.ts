// The one-line title of a work group, in present ("Reading 2 files") or past
// ("Read 2 files") form.

import { briefOf, callKind, prettifyToolName } from './tools';
import type { ToolCall } from './types';

const VERBS: Readonly<Record<string, readonly [live: string, past: string]>> = {
  run: ['running', 'ran'],
  read: ['reading', 'read'],
  find: ['finding', 'found'],
  get: ['getting', 'got'],
  set: ['setting', 'set'],
  write: ['writing', 'wrote'],
  build: ['building', 'built'],
  make: ['making', 'made'],
  show: ['showing', 'showed'],
  commit: ['committing', 'committed'],
  stop: ['stopping', 'stopped'],
  check: ['checking', 'checked'],
  list: ['listing', 'listed'],
  install: ['installing', 'installed'],
  create: ['creating', 'created'],
  update: ['updating', 'updated'],
  fetch: ['fetching', 'fetched'],
  search: ['searching', 'searched'],
  start: ['starting', 'started'],
  test: ['testing', 'tested'],
  delete: ['deleting', 'deleted'],
  move: ['moving', 'moved'],
  copy: ['copying', 'copied'],
  open: ['opening', 'opened'],
  add: ['adding', 'added'],
  remove: ['removing', 'removed'],
  push: ['pushing', 'pushed'],
  pull: ['pulling', 'pulled'],
  look: ['looking', 'looked'],
  inspect: ['inspecting', 'inspected'],
  count: ['counting', 'counted'],
  verify: ['verifying', 'verified'],
  rename: ['renaming', 'renamed'],
  render: ['rendering', 'rendered'],
  compile: ['compiling', 'compiled'],
  lint: ['linting', 'linted'],
  format: ['formatting', 'formatted'],
  clean: ['cleaning', 'cleaned'],
  sync: ['syncing', 'synced'],
  deploy: ['deploying', 'deployed'],
  download: ['downloading', 'downloaded'],
  upload: ['uploading', 'uploaded'],
  print: ['printing', 'printed'],
  kill: ['killing', 'killed'],
  wait: ['waiting', 'waited'],
};

const FILE_VERBS: Readonly<Record<string, readonly [string, string]>> = {
  read: ['Reading', 'Read'],
  edit: ['Editing', 'Edited'],
  write: ['Creating', 'Created'],
};

type CountedKind = 'read' | 'search' | 'command' | 'edit' | 'write' | 'fetch' | 'web';

const COUNTED: ReadonlyArray<{ kind: Exclude<CountedKind, 'web'>; live: string; past: string; one: string; many: string }> = [
  { kind: 'read', live: 'reading', past: 'read', one: 'file', many: 'files' },
  { kind: 'search', live: 'searching', past: 'searched', one: 'pattern', many: 'patterns' },
  { kind: 'command', live: 'running', past: 'ran', one: 'command', many: 'commands' },
  { kind: 'edit', live: 'editing', past: 'edited', one: 'file', many: 'files' },
  { kind: 'write', live: 'creating', past: 'created', one: 'file', many: 'files' },
  { kind: 'fetch', live: 'fetching', past: 'fetched', one: 'page', many: 'pages' },
];

function capitalise(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function counted(verb: string, n: number, one: string, many: string): string {
  return `${verb} ${n} ${n === 1 ? one : many}`;
}

function times(n: number): string {
  return n > 1 ? ` ${n} times` : '';
}

function singleCallLabel(call: ToolCall, live: boolean): string {
  const brief = call.brief ?? briefOf(call.name, call.input);
  if (brief.description) {
    const match = /^(\S+)([\s\S]*)$/.exec(brief.description);
    const word = match ? match[1].toLowerCase() : '';
    if (!match || !Object.hasOwn(VERBS, word)) return brief.description;
    const forms = VERBS[word];
    // The label opens a line, so the verb is capitalised even when the agent wrote it in lower case.
    return capitalise(live ? forms[0] : forms[1]) + match[2];
  }
  if (brief.file) {
    if (Object.hasOwn(FILE_VERBS, brief.kind)) {
      const verbs = FILE_VERBS[brief.kind];
      return `${live ? verbs[0] : verbs[1]} ${brief.file}`;
    }
  }
  return '';
}

export function workLabel(calls: readonly ToolCall[], notesLoaded: number, live: boolean): string {
  if (calls.length === 1 && notesLoaded === 0) {
    const single = singleCallLabel(calls[0], live);
    if (single) return single;
  }

  const kinds = new Map<string, number>();
  const others = new Map<string, number>();
  for (const call of calls) {
    const kind = callKind(call);
    if (['read', 'search', 'command', 'edit', 'write', 'fetch', 'web'].includes(kind)) {
      kinds.set(kind, (kinds.get(kind) ?? 0) + 1);
    } else {
      const name = prettifyToolName(call.name);
      others.set(name, (others.get(name) ?? 0) + 1);
    }
  }

  const phrases: string[] = [];
  for (const row of COUNTED) {
    const n = kinds.get(row.kind) ?? 0;
    if (n > 0) phrases.push(counted(live ? row.live : row.past, n, row.one, row.many));
  }
  const web = kinds.get('web') ?? 0;
  if (web > 0) phrases.push(`${live ? 'searching' : 'searched'} the web${times(web)}`);
  if (notesLoaded > 0) phrases.push(counted(live ? 'loading' : 'loaded', notesLoaded, 'note', 'notes'));
  for (const [name, n] of others) phrases.push(`${live ? 'using' : 'used'} ${name}${times(n)}`);

  return capitalise(phrases.join(', '));
}
