import { useEffect, useState } from 'react';
import type { OwnSkill, OwnSkillHistoryAnswer } from '../../../../foundation/api/types';
import { errorText, isNotFoundError } from '../../../../foundation/client/errors';
import { ErrorLine, SwitchRow, useBusyAction } from '../../kit';
import { ProposalFiles, SkillFiles, SkillHistory, type ProposedFile } from './ReviewParts';
import type { SkillsService } from './SkillsTab';
import { hasOpenProposal, isLive, ownSkillBadges, proposalFiles, restoreTarget, skillNotes, SKILL_MD, usageLine } from './skillRules';

export interface OwnSkillCardProps {
  skill: OwnSkill;
  slug: string;
  agentName: string;
  /** Reloads the list after an action succeeded. */
  onChanged: () => Promise<void>;
  service: SkillsService;
}

/** A not-found answer for a file the proposal adds: its current text is empty. */
async function currentText(load: Promise<string>): Promise<string> {
  try {
    return await load;
  } catch (failure) {
    if (isNotFoundError(failure)) return '';
    throw failure;
  }
}

/** What the card fetches on opening: the live text and history, and the proposal's files. */
function useReviewTexts(skill: OwnSkill, slug: string, service: SkillsService) {
  const [skillText, setSkillText] = useState<string | undefined>(undefined);
  const [history, setHistory] = useState<OwnSkillHistoryAnswer | null>(null);
  const [proposed, setProposed] = useState<ProposedFile[] | null>(null);
  const [failure, setFailure] = useState<unknown>(null);

  useEffect(() => {
    let live = true;
    const name = skill.name;
    if (isLive(skill)) {
      service.getOwnSkillBody(slug, name).then((text) => live && setSkillText(text), (error: unknown) => live && setFailure(error));
      // The card works without its history, so a failure to fetch it is not shown.
      service.getOwnSkillHistory(slug, name).then((answer) => live && setHistory(answer), () => {});
    }
    const proposal = skill.pending;
    if (proposal && !proposal.stale) {
      const patch = proposal.kind === 'patch';
      const files = proposalFiles(skill).map(async (path): Promise<ProposedFile> => {
        const isSkillFile = path === SKILL_MD;
        const after = await service.getOwnSkillBody(slug, name, isSkillFile ? { proposal: proposal.id } : { proposal: proposal.id, file: path });
        // SKILL.md's current text is the live one fetched above; other files are fetched here.
        const before = !patch || isSkillFile ? null : await currentText(service.getOwnSkillBody(slug, name, { file: path }));
        return { path, before, after };
      });
      Promise.all(files).then((loaded) => live && setProposed(loaded), (error: unknown) => live && setFailure(error));
    }
    return () => {
      live = false;
    };
    // The card is drawn afresh (by its key) whenever the skill's version or proposal changes.
  }, []);

  return { skillText, history, proposed, failure };
}

/** The agent's own skill: its proposal to approve or decline, its switches, files, history and archiving. */
export function OwnSkillCard({ skill, slug, agentName, onChanged, service }: OwnSkillCardProps) {
  const texts = useReviewTexts(skill, slug, service);
  const action = useBusyAction();
  const live = isLive(skill);
  const current = texts.history?.current ?? skill.n ?? 0;
  const versions = texts.history?.history ?? [];
  const patch = skill.pending?.kind === 'patch';

  async function act(work: () => Promise<unknown>) {
    if (await action.run(work)) await onChanged();
  }

  const proposedWithCurrent = texts.proposed?.map((file) => (patch && file.path === SKILL_MD ? { ...file, before: texts.skillText } : file)) ?? null;
  const restoreFromLocked = skill.changed_while_locked ? restoreTarget(versions, current) : null;
  const proposalId = skill.pending?.id ?? '';

  return (
    <article className="skill-detail skill-review" aria-label={`Skill ${skill.name}`}>
      {action.error && <ErrorLine>{action.error}</ErrorLine>}
      {texts.failure !== null && <ErrorLine>{errorText(texts.failure)}</ErrorLine>}
      <header className="skill-detail-header">
        <h3>{skill.name}</h3>
        {ownSkillBadges(skill).map((badge) => (
          <span key={badge.text} className={badge.highlight ? 'skill-badge is-highlight' : 'skill-badge'}>
            {badge.text}
          </span>
        ))}
      </header>
      {skill.description && <p className="skill-detail-description">{skill.description}</p>}
      {live && <p className="settings-hint">{usageLine(skill)}</p>}

      {skillNotes(skill, agentName).map((note) => (
        <div key={note.text} className="skill-note">
          <span>{note.text}</span>
          {note.kind === 'changed-while-locked' && restoreFromLocked && (
            <button type="button" className="button button--quiet button--small" disabled={action.busy} onClick={() => void act(() => service.restoreOwnSkill(slug, skill.name, restoreFromLocked.n))}>
              Restore
            </button>
          )}
        </div>
      ))}

      {hasOpenProposal(skill) && (
        <section className="skill-proposal" aria-label="Proposed change">
          <ProposalFiles files={proposedWithCurrent} patch={patch} />
          <div className="settings-inline">
            <button type="button" className="button button--small" disabled={action.busy} onClick={() => void act(() => service.approveOwnSkill(slug, skill.name, proposalId))}>
              Approve
            </button>
            <button type="button" className="button button--quiet button--small" disabled={action.busy} onClick={() => void act(() => service.declineOwnSkill(slug, skill.name, proposalId))}>
              Decline
            </button>
          </div>
        </section>
      )}

      {live && (
        <div className="settings-stack">
          <SwitchRow label="On" checked={skill.active !== false} disabled={action.busy} onChange={(on) => void act(() => service.toggleSkill(slug, 'custom', skill.name, on))} />
          <SwitchRow
            label="Lock"
            hint={`Locked skills can’t be changed or archived by ${agentName}’s skill tools. A change made to the file some other way shows up here.`}
            checked={skill.locked === true}
            disabled={action.busy}
            onChange={(locked) => void act(() => service.lockOwnSkill(slug, skill.name, locked))}
          />
          {(skill.provenance === 'outside' || skill.changed_outside) && (
            <div className="settings-inline">
              <span className="settings-note">Treat this skill as one you wrote. {agentName}’s changes to it will need your OK.</span>
              <button type="button" className="button button--quiet button--small" disabled={action.busy} onClick={() => void act(() => service.markOwnSkillMine(slug, skill.name))}>
                Mark as mine
              </button>
            </div>
          )}
          <SkillFiles files={skill.files ?? []} skillText={texts.skillText} load={(file) => service.getOwnSkillBody(slug, skill.name, { file })} />
          {versions.length > 0 && (
            <SkillHistory versions={versions} current={current} agentName={agentName} disabled={action.busy} onRestore={(n) => void act(() => service.restoreOwnSkill(slug, skill.name, n))} />
          )}
          <div>
            <button type="button" className="button button--quiet button--small" disabled={action.busy} onClick={() => void act(() => service.archiveOwnSkill(slug, skill.name))}>
              Archive
            </button>
          </div>
        </div>
      )}
    </article>
  );
}
