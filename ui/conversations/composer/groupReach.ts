// Whom a message written in a group room reaches: @mentions of members' slugs pick those members,
// no mention (or @all / @everyone) reaches everyone, and a name nobody has reaches nobody.

export interface GroupMember {
  slug: string;
  name: string;
  emoji: string;
}

export type GroupReach =
  | { kind: 'no-agents'; unmatched: string[] }
  | { kind: 'named' | 'everyone'; members: GroupMember[]; unmatched: string[] }
  | { kind: 'nobody'; unmatched: string[] };

/** The open "@token" before the cursor, or null. */
export function mentionPrefixAt(text: string, cursor: number): { token: string; start: number } | null {
  const before = text.slice(0, cursor);
  const at = before.lastIndexOf('@');
  if (at < 0) return null;
  if (at > 0 && !/\s/u.test(before[at - 1])) return null;
  const token = before.slice(at + 1);
  if (!/^[\p{L}\p{N}_-]*$/u.test(token)) return null;
  return { token, start: at };
}

const LINE_BREAKS = /\r\n|[\n\r\u000b\u000c\u0085\u2028\u2029]/u;

interface Fence {
  char: string;
  length: number;
  info: string;
}

function fenceOf(line: string): Fence | null {
  const match = /^\s*(`{3,}|~{3,})(.*)$/.exec(line);
  if (!match) return null;
  const info = match[2].trim();
  if (match[1][0] === '`' && info.includes('`')) return null;
  if (!info && match[1].length > 6) return null;
  return { char: match[1][0], length: match[1].length, info };
}

/** The text without fenced code blocks and inline code. */
export function withoutCode(text: string): string {
  const lines = text.split(LINE_BREAKS);
  const kept: string[] = [];
  for (let i = 0; i < lines.length; i += 1) {
    const open = fenceOf(lines[i]);
    if (!open) {
      kept.push(lines[i]);
      continue;
    }
    let close = -1;
    for (let j = i + 1; j < lines.length; j += 1) {
      const candidate = fenceOf(lines[j]);
      if (candidate && candidate.char === open.char && candidate.length >= open.length && !candidate.info) {
        close = j;
        break;
      }
    }
    if (close >= 0) i = close;
    else if (open.info) break;
    // An info-less fence that never closes opens no block; its line is ordinary text.
    else kept.push(lines[i]);
  }
  return kept.map((line) => line.replace(/`[^`]*`/g, ' ')).join('\n');
}

const MENTION = /(?<![\p{L}\p{N}_@/.-])@([\p{L}\p{N}][\p{L}\p{N}_-]*)/gu;

export function groupReach(text: string, members: readonly GroupMember[], known: ReadonlySet<string>): GroupReach {
  const mentions = [...withoutCode(text).matchAll(MENTION)].map((m) => m[1].toLowerCase());
  const unmatched: string[] = [];
  if (members.length === 0) {
    return { kind: 'no-agents', unmatched };
  }
  let everyone = false;
  const named: GroupMember[] = [];
  for (const mention of mentions) {
    if (mention === 'all' || mention === 'everyone') {
      everyone = true;
      continue;
    }
    const member = members.find((m) => m.slug.toLowerCase() === mention);
    if (member) {
      if (!named.includes(member)) named.push(member);
    } else if (!known.has(mention) && !unmatched.includes(mention)) {
      unmatched.push(mention);
    }
  }
  if (named.length > 0) return { kind: 'named', members: named, unmatched };
  if (everyone || mentions.length === 0) return { kind: 'everyone', members: [...members], unmatched };
  return { kind: 'nobody', unmatched };
}

export function reachLine(reach: GroupReach, groupName: string): string {
  const note = reach.unmatched.length
    ? `${reach.unmatched.map((n) => `@${n}`).join(', ')} matches nobody in this group.`
    : '';
  const withNote = (line: string) => (note ? `${line} ${note}` : line);
  let line: string;
  switch (reach.kind) {
    case 'no-agents':
      return `${groupName} has no agents in it — add one from the sidebar.`;
    case 'named':
      line = withNote(`Goes to ${reach.members.map((m) => m.name).join(', ')} only.`);
      break;
    case 'everyone': {
      const count = reach.members.length;
      line = withNote(`Goes to everyone in ${groupName} (${count} ${count === 1 ? 'agent' : 'agents'}).`);
      break;
    }
    case 'nobody':
      line = note
        ? `${note} This message will reach nobody — fix the name or drop it.`
        : 'That names nobody this group can wake. This message will reach nobody.';
      break;
  }
  return `${line} No @mention reaches everyone; @name reaches just them; a name nobody here has reaches nobody.`;
}

export interface ParticipantAgent {
  name?: string;
  emoji?: string;
}

/** The room's agent participants ("agent:<slug>") with their names and figures. */
export function membersOf(participants: readonly string[], agentsBySlug: Readonly<Record<string, ParticipantAgent>>): GroupMember[] {
  return participants
    .filter((p) => p.startsWith('agent:'))
    .map((p) => {
      const slug = p.slice('agent:'.length);
      const agent = agentsBySlug[slug];
      return { slug, name: agent?.name || slug, emoji: agent?.emoji || '⚙️' };
    });
}

/** Lower-case names of the room's agent, human and system participants that hold no blanks. */
export function knownSlugs(participants: readonly string[]): Set<string> {
  const known = new Set<string>();
  for (const p of participants) {
    const match = /^(agent|human|system):(.+)$/.exec(p);
    if (match && !/\s/.test(match[2])) known.add(match[2].toLowerCase());
  }
  return known;
}
