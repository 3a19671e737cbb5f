// What the skills tab shows, as pure functions over the service's skill records: the search, the
// badges and notes of an own skill, its usage line, what its review card offers, and the files a
// proposal touches.

import type { OwnSkill, OwnSkillVersion, PackagedSkill, SkillBundle } from '../../../../foundation/api/types';

export const SKILL_MD = 'SKILL.md';

export const LEARNING_MODE_CHOICES = [
  { value: 'ask', label: 'Ask me first' },
  { value: 'auto', label: 'Let it manage its skills on its own' },
  { value: 'off', label: 'Don’t let it write skills' },
] as const;

const PROVENANCE_LABELS: Record<string, string> = {
  agent: 'Learned',
  owner: 'Yours',
  outside: 'Added outside Quillmoor',
};

/** "tools:git:commit" is the skill "git:commit" of the bundle "tools": split at the first colon. */
export function splitQualified(qualified: string): { bundle: string; name: string } {
  const at = qualified.indexOf(':');
  return at < 0 ? { bundle: '', name: qualified } : { bundle: qualified.slice(0, at), name: qualified.slice(at + 1) };
}

export function qualifiedName(bundle: string, name: string): string {
  return `${bundle}:${name}`;
}

function matches(query: string, ...texts: Array<string | undefined>): boolean {
  const wanted = query.trim().toLowerCase();
  return wanted === '' || texts.some((text) => (text ?? '').toLowerCase().includes(wanted));
}

export interface FilteredSkills {
  own: OwnSkill[];
  bundles: SkillBundle[];
  archived: OwnSkill[];
}

/** Every group filtered by name or description; packaged skills also match on their bundle's name. */
export function filterSkills(query: string, own: readonly OwnSkill[], bundles: readonly SkillBundle[], archived: readonly OwnSkill[]): FilteredSkills {
  return {
    own: own.filter((skill) => matches(query, skill.name, skill.description)),
    bundles: bundles.map((bundle) => ({
      ...bundle,
      skills: bundle.skills.filter((skill) => matches(query, skill.name, skill.description, bundle.name)),
    })),
    archived: archived.filter((skill) => matches(query, skill.name, skill.description)),
  };
}

/** The packaged skill named by a qualified name, looked up afresh in the latest answer. */
export function findPackaged(bundles: readonly SkillBundle[], qualified: string): { bundle: string; skill: PackagedSkill } | null {
  const { bundle, name } = splitQualified(qualified);
  const skill = bundles.find((entry) => entry.name === bundle)?.skills.find((entry) => entry.name === name);
  return skill ? { bundle, skill } : null;
}

/** "{active} of {total} skills active for {slug}.", over packaged skills only. */
export function activeCountLine(bundles: readonly SkillBundle[], slug: string): string {
  const all = bundles.flatMap((bundle) => bundle.skills);
  return `${all.filter((skill) => skill.active !== false).length} of ${all.length} skills active for ${slug}.`;
}

export function isLive(skill: OwnSkill): boolean {
  return skill.status === 'active';
}

export function hasOpenProposal(skill: OwnSkill): boolean {
  return !!skill.pending && !skill.pending.stale;
}

export interface Badge {
  text: string;
  highlight?: boolean;
}

/** In this order: provenance, "Locked", "Waiting for your OK" (an open proposal), the packaged skill it replaces. */
export function ownSkillBadges(skill: OwnSkill): Badge[] {
  const badges: Badge[] = [];
  const provenance = PROVENANCE_LABELS[skill.provenance ?? ''];
  if (provenance) badges.push({ text: provenance });
  if (skill.locked) badges.push({ text: 'Locked' });
  if (hasOpenProposal(skill)) badges.push({ text: 'Waiting for your OK', highlight: true });
  if (skill.overrides) badges.push({ text: `Your version of ${skill.overrides}` });
  return badges;
}

/** The review states a card can be in; a skill may be in several at once. */
export type ReviewState = 'proposal' | 'stale-proposal' | 'live' | 'locked' | 'changed-outside' | 'changed-while-locked' | 'outside';

export function reviewStates(skill: OwnSkill): ReviewState[] {
  const states: ReviewState[] = [];
  if (skill.pending) states.push(skill.pending.stale ? 'stale-proposal' : 'proposal');
  if (isLive(skill)) states.push('live');
  if (skill.locked) states.push('locked');
  if (skill.changed_while_locked) states.push('changed-while-locked');
  else if (skill.changed_outside) states.push('changed-outside');
  if (skill.provenance === 'outside') states.push('outside');
  return states;
}

function counted(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

/** The day as day, short month and year in the user's locale, or null when the time does not parse. */
export function shortDate(stamp: string | null | undefined, locale?: string): string | null {
  if (!stamp) return null;
  const when = new Date(stamp);
  if (Number.isNaN(when.getTime())) return null;
  return when.toLocaleDateString(locale, { day: 'numeric', month: 'short', year: 'numeric' });
}

/** "Not used yet", or "Used 3 times in 2 conversations · last used 4 May 2026". */
export function usageLine(skill: OwnSkill, locale?: string): string {
  const uses = skill.uses ?? 0;
  if (!uses) return 'Not used yet';
  const line = `Used ${uses} ${uses === 1 ? 'time' : 'times'} in ${counted(skill.sessions ?? 0, 'conversation')}`;
  const last = shortDate(skill.last_used_at, locale);
  return last ? `${line} · last used ${last}` : line;
}

export interface SkillNote {
  kind: 'mismatch' | 'shadowed' | 'changed-while-locked' | 'changed-outside' | 'stale';
  text: string;
}

/** The amber notes of the review card, in order. */
export function skillNotes(skill: OwnSkill, agentName: string): SkillNote[] {
  const notes: SkillNote[] = [];
  if (skill.name_mismatch && skill.name_mismatch !== skill.name) {
    notes.push({
      kind: 'mismatch',
      text: `The name inside SKILL.md (${skill.name_mismatch}) doesn’t match its folder (${skill.name}). Quillmoor uses the folder name.`,
    });
  }
  for (const legacy of skill.shadowed_legacy ?? []) {
    notes.push({ kind: 'shadowed', text: `skills/${legacy} has the same name as this skill and is ignored. Rename or remove it.` });
  }
  if (skill.changed_while_locked) {
    notes.push({ kind: 'changed-while-locked', text: 'Changed outside Quillmoor while locked' });
  } else if (skill.changed_outside) {
    notes.push({
      kind: 'changed-outside',
      text: 'Changed outside Quillmoor. If it loads by itself, that’s paused until you mark it as yours or restore an earlier version.',
    });
  }
  if (skill.pending?.stale) {
    notes.push({
      kind: 'stale',
      text: `This skill changed after ${agentName} proposed this change, so it wasn’t applied. Ask ${agentName} to propose it again.`,
    });
  }
  return notes;
}

/** The version the locked-change note restores: the newest kept one older than the current, not made outside. */
export function restoreTarget(history: readonly OwnSkillVersion[], current: number): OwnSkillVersion | null {
  const candidates = history.filter((version) => version.kept && version.n < current && version.by !== 'outside');
  return candidates.reduce<OwnSkillVersion | null>((best, version) => (!best || version.n > best.n ? version : best), null);
}

/** Who made a version: the agent's name for its own and its reviews' work. */
export function authorLabel(by: string | undefined, agentName: string): string {
  if (by === 'agent' || by === 'review') return agentName;
  if (by === 'outside') return 'Changed outside Quillmoor';
  return 'You';
}

/** The files a proposal shows: those it changes, or SKILL.md alone when it names none. */
export function proposalFiles(skill: OwnSkill): string[] {
  const files = skill.pending?.files_changed ?? [];
  return files.length > 0 ? files : [SKILL_MD];
}

/** The text without a front-matter block that opens the file with a line "---" and closes with the next. */
export function stripFrontMatter(text: string): string {
  const lines = text.replace(/\r\n/g, '\n').split('\n');
  if (lines[0] !== '---') return text;
  const end = lines.indexOf('---', 1);
  return end < 0 ? text : lines.slice(end + 1).join('\n');
}

/** What identifies a card: it is drawn afresh when the name, version, status or proposal change. */
export function reviewCardKey(skill: OwnSkill): string {
  return [skill.name, skill.n ?? 0, skill.status ?? '', skill.pending?.id ?? '', skill.pending?.stale ? 'stale' : ''].join('|');
}
