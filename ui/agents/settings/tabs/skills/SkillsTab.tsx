import { useState } from 'react';
import { api } from '../../../../foundation/api';
import type { Json, LearningMode, SkillsAnswer } from '../../../../foundation/api/types';
import { errorText, isNotFoundError } from '../../../../foundation/client/errors';
import { useIsHosted } from '../../../../foundation/frame/deploymentStore';
import type { TabBodyProps } from '../../frame/types';
import { ErrorLine, SelectField, useAgentConfigDoc, useDocSetting, useLoaded, type AgentConfigDocHandle } from '../../kit';
import { OwnSkillCard } from './OwnSkillCard';
import { PackagedSkillDetail } from './PackagedSkillDetail';
import { SkillList, type SkillSelection } from './SkillList';
import { activeCountLine, findPackaged, LEARNING_MODE_CHOICES, reviewCardKey } from './skillRules';
import './skills.css';

export type SkillsService = Pick<
  typeof api,
  | 'listSkills'
  | 'toggleSkill'
  | 'getSkillBody'
  | 'getOwnSkillBody'
  | 'getOwnSkillHistory'
  | 'approveOwnSkill'
  | 'declineOwnSkill'
  | 'lockOwnSkill'
  | 'markOwnSkillMine'
  | 'restoreOwnSkill'
  | 'archiveOwnSkill'
  | 'unarchiveOwnSkill'
>;

/** The agent's skills: the skill-writing mode, the list, and the chosen skill's detail or review card. */
export function SkillsTab({ slug, agentName, service = api }: TabBodyProps & { service?: SkillsService }) {
  const hosted = useIsHosted();
  const loaded = useLoaded(() => service.listSkills(slug), slug);
  const config = useAgentConfigDoc(slug);
  const [selection, setSelection] = useState<SkillSelection | null>(null);
  const [problem, setProblem] = useState('');
  const listing = loaded.value;

  if (loaded.error && !listing) {
    if (!isNotFoundError(loaded.error)) return <ErrorLine>{errorText(loaded.error)}</ErrorLine>;
    return <MissingAgent slug={slug} hosted={hosted} />;
  }
  if (!listing) return <p className="settings-note">Loading…</p>;

  const reload = () => loaded.reload();
  return (
    <div className="skills-tab">
      <LearningModeSelect config={config} listed={listing.learning_mode} agentName={agentName} slug={slug} />
      {loaded.error !== undefined && <ErrorLine>{errorText(loaded.error)}</ErrorLine>}
      {problem && <ErrorLine>{problem}</ErrorLine>}
      <div className="skills-columns">
        <SkillList
          listing={listing}
          agentName={agentName}
          slug={slug}
          selection={selection}
          onSelect={setSelection}
          onChanged={reload}
          onProblem={setProblem}
          service={service}
        />
        <div className="skills-detail">
          <SkillDetail listing={listing} selection={selection} slug={slug} agentName={agentName} onChanged={reload} onProblem={setProblem} service={service} />
        </div>
      </div>
    </div>
  );
}

interface SkillDetailProps {
  listing: SkillsAnswer;
  selection: SkillSelection | null;
  slug: string;
  agentName: string;
  onChanged: () => Promise<void>;
  onProblem: (text: string) => void;
  service: SkillsService;
}

function SkillDetail({ listing, selection, slug, agentName, onChanged, onProblem, service }: SkillDetailProps) {
  if (selection?.kind === 'own') {
    const skill = listing.workspace.find((entry) => entry.name === selection.name);
    if (skill) return <OwnSkillCard key={reviewCardKey(skill)} skill={skill} slug={slug} agentName={agentName} onChanged={onChanged} service={service} />;
  }
  if (selection?.kind === 'packaged') {
    const found = findPackaged(listing.bundles, selection.qualified);
    if (found) return <PackagedSkillDetail key={selection.qualified} bundle={found.bundle} skill={found.skill} onProblem={onProblem} service={service} />;
  }
  return (
    <div className="skills-empty">
      <p>Select a skill to view details.</p>
      {listing.bundles.length > 0 && <p>{activeCountLine(listing.bundles, slug)}</p>}
    </div>
  );
}

function readMode(listed: LearningMode) {
  return (raw: Json | undefined): string => (raw === 'ask' || raw === 'auto' || raw === 'off' ? raw : listed);
}

function LearningModeSelect({ config, listed, agentName, slug }: { config: AgentConfigDocHandle; listed: LearningMode; agentName: string; slug: string }) {
  const setting = useDocSetting(config, ['learned_skills', 'mode'], readMode(listed));
  return (
    <div className="skills-topbar">
      <SelectField
        label={`When ${agentName} adds or changes a skill`}
        setting={setting}
        options={LEARNING_MODE_CHOICES}
        onChoose={(mode) => void setting.set(mode, `Learned skills: ${mode}`)}
        slug={slug}
      />
    </div>
  );
}

function MissingAgent({ slug, hosted }: { slug: string; hosted: boolean }) {
  return (
    <div className="settings-stack">
      <ErrorLine>No agent named '{slug}'.</ErrorLine>
      {!hosted && (
        <>
          <p className="settings-note">Create it by sending its name to the service on this computer, for example:</p>
          <pre className="skills-command">
            curl -X POST http://127.0.0.1:9410/agents -H "Authorization: Bearer $TOKEN" -H "Content-Type: application/json" -d '{`{"slug": "${slug}"}`}'
          </pre>
        </>
      )}
    </div>
  );
}
