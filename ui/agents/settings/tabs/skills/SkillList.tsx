import { useId, useState } from 'react';
import type { OwnSkill, SkillsAnswer } from '../../../../foundation/api/types';
import { errorText } from '../../../../foundation/client/errors';
import type { SkillsService } from './SkillsTab';
import { filterSkills, isLive, ownSkillBadges, qualifiedName, type Badge } from './skillRules';

/** One skill chosen at a time: one of the agent's own, or a packaged one by its qualified name. */
export type SkillSelection = { kind: 'own'; name: string } | { kind: 'packaged'; qualified: string };

export interface SkillListProps {
  listing: SkillsAnswer;
  agentName: string;
  slug: string;
  selection: SkillSelection | null;
  onSelect: (selection: SkillSelection) => void;
  onChanged: () => Promise<void>;
  onProblem: (text: string) => void;
  service: SkillsService;
}

export function Badges({ badges }: { badges: readonly Badge[] }) {
  return (
    <>
      {badges.map((badge) => (
        <span key={badge.text} className={badge.highlight ? 'skill-badge is-highlight' : 'skill-badge'}>
          {badge.text}
        </span>
      ))}
    </>
  );
}

/** The searchable list: the agent's own skills, one group per bundle, and the archived skills. */
export function SkillList({ listing, agentName, slug, selection, onSelect, onChanged, onProblem, service }: SkillListProps) {
  const [query, setQuery] = useState('');
  const [toggling, setToggling] = useState<ReadonlySet<string>>(new Set());
  const searchId = useId();
  const shown = filterSkills(query, listing.workspace, listing.bundles, listing.archived);

  async function toggle(bundle: string, name: string, active: boolean) {
    const key = qualifiedName(bundle, name);
    if (toggling.has(key)) return;
    setToggling((current) => new Set(current).add(key));
    onProblem('');
    try {
      await service.toggleSkill(slug, bundle, name, active);
    } catch (failure) {
      onProblem(errorText(failure));
    } finally {
      await onChanged();
      setToggling((current) => {
        const next = new Set(current);
        next.delete(key);
        return next;
      });
    }
  }

  const isSelected = (candidate: SkillSelection) =>
    selection?.kind === candidate.kind &&
    (candidate.kind === 'own' ? selection.kind === 'own' && selection.name === candidate.name : selection.kind === 'packaged' && selection.qualified === candidate.qualified);

  return (
    <div className="skill-list">
      <label htmlFor={searchId} className="visually-hidden">
        Search skills
      </label>
      <input id={searchId} type="search" className="field-input" placeholder="Search skills…" value={query} onChange={(event) => setQuery(event.target.value)} />
      <details className="skill-group" open>
        <summary>
          {agentName}’s own skills ({shown.own.length})
        </summary>
        <p className="settings-hint">Skills {agentName} wrote, and skills you added to its workspace.</p>
        <ul>
          {shown.own.map((skill) => (
            <OwnSkillEntry key={skill.name} skill={skill} selected={isSelected({ kind: 'own', name: skill.name })} onSelect={() => onSelect({ kind: 'own', name: skill.name })} />
          ))}
        </ul>
      </details>
      {shown.bundles.map((bundle) => (
        <details key={bundle.name} className="skill-group" open>
          <summary>
            {bundle.name} ({bundle.skills.length})
          </summary>
          <ul>
            {bundle.skills.map((skill) => {
              const qualified = qualifiedName(bundle.name, skill.name);
              const on = skill.active !== false;
              return (
                <li key={skill.name} className={isSelected({ kind: 'packaged', qualified }) ? 'skill-entry is-selected' : 'skill-entry'}>
                  <input
                    type="checkbox"
                    checked={on}
                    disabled={toggling.has(qualified)}
                    aria-label={`${skill.name} on`}
                    onChange={(event) => void toggle(bundle.name, skill.name, event.target.checked)}
                  />
                  <button type="button" className="skill-entry-open" onClick={() => onSelect({ kind: 'packaged', qualified })}>
                    <span className={on ? 'skill-name' : 'skill-name is-dim'}>{skill.name}</span>
                    {skill.autoload && <span className="skill-badge">autoload</span>}
                    {skill.description && <span className="skill-description">{skill.description}</span>}
                  </button>
                </li>
              );
            })}
          </ul>
        </details>
      ))}
      {listing.archived.length > 0 && <ArchivedGroup archived={shown.archived} slug={slug} onChanged={onChanged} service={service} />}
    </div>
  );
}

function OwnSkillEntry({ skill, selected, onSelect }: { skill: OwnSkill; selected: boolean; onSelect: () => void }) {
  const lit = skill.active !== false && isLive(skill);
  return (
    <li className={selected ? 'skill-entry is-selected' : 'skill-entry'}>
      <button type="button" className="skill-entry-open" aria-current={selected || undefined} onClick={onSelect}>
        <span className={lit ? 'skill-name' : 'skill-name is-dim'}>{skill.name}</span>
        <Badges badges={ownSkillBadges(skill)} />
        {skill.description && <span className="skill-description">{skill.description}</span>}
      </button>
    </li>
  );
}

function ArchivedGroup({ archived, slug, onChanged, service }: { archived: OwnSkill[]; slug: string; onChanged: () => Promise<void>; service: SkillsService }) {
  const [restoring, setRestoring] = useState<string | null>(null);
  const [failures, setFailures] = useState<Record<string, string>>({});

  async function restore(name: string) {
    setRestoring(name);
    setFailures((current) => ({ ...current, [name]: '' }));
    try {
      await service.unarchiveOwnSkill(slug, name);
    } catch (failure) {
      setFailures((current) => ({ ...current, [name]: errorText(failure) }));
    } finally {
      setRestoring(null);
      await onChanged();
    }
  }

  return (
    <details className="skill-group">
      <summary>Archived ({archived.length})</summary>
      <ul>
        {archived.map((skill) => (
          <li key={skill.name} className="skill-entry is-archived">
            <span className="skill-entry-text">
              <span className="skill-name">{skill.name}</span>
              {skill.description && <span className="skill-description">{skill.description}</span>}
              {failures[skill.name] && <span className="settings-error">{failures[skill.name]}</span>}
            </span>
            <button type="button" className="button button--quiet button--small" disabled={restoring !== null} onClick={() => void restore(skill.name)}>
              Restore
            </button>
          </li>
        ))}
      </ul>
    </details>
  );
}
