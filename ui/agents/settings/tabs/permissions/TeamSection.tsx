import { useState } from 'react';
import type { AgentConfigDoc, Json } from '../../../../foundation/api/types';
import { getConfigPath, setConfigPath, SettingsField, SettingsSection, SaveStatus, useFormFields, useFormRun, type AgentConfigDocHandle } from '../../kit';
import { addTeamMember, checkMemberName, describeTeamKey, readTeam, removeTeamMember, TEAM_KEY_KINDS, teamKeyFromInput, type TeamKeyKind, type TeamMember } from './permissionsRules';

const teamOf = (doc: AgentConfigDoc) => readTeam(getConfigPath(doc, ['team']));

function MemberRow({ member, disabled, onRemove }: { member: TeamMember; disabled: boolean; onRemove: () => Promise<boolean> }) {
  const [asking, setAsking] = useState(false);
  const keys = member.keys.map(describeTeamKey);
  const active = keys.length > 0 && keys.every((key) => key.known);
  return (
    <li className="people-row">
      <span className="people-row-name">{member.name || '(no name)'}</span>
      <span className="people-row-keys">
        {keys.map((key, index) => (
          <span key={`${member.keys[index]}-${index}`}>{key.text}</span>
        ))}
        {!active && <span className="settings-warning">Not active: key not recognised</span>}
      </span>
      <span className="people-row-actions">
        {asking ? (
          <>
            <span className="settings-note">Remove {member.name} from the team?</span>
            <button
              type="button"
              className="button button--danger button--small"
              disabled={disabled}
              onClick={() => void onRemove().then((done) => done && setAsking(false))}
            >
              Remove
            </button>
            <button type="button" className="button button--quiet button--small" onClick={() => setAsking(false)}>
              Cancel
            </button>
          </>
        ) : (
          <button type="button" className="button button--quiet button--small" disabled={disabled} aria-label={`Remove ${member.name}`} onClick={() => setAsking(true)}>
            Remove
          </button>
        )}
      </span>
    </li>
  );
}

/** People who see everything the agent remembers, each known by where their chats come from. */
export function TeamSection({ slug, config }: { slug: string; config: AgentConfigDocHandle }) {
  const form = useFormRun(config.save);
  const { fields, edit } = useFormFields(() => ({ name: '', kind: 'whatsapp' as TeamKeyKind, number: '' }));
  const loaded = config.doc !== undefined;
  const team = config.doc ? teamOf(config.doc) : [];

  async function add() {
    const name = checkMemberName(fields.name);
    if ('problem' in name) return form.refuse(name.problem);
    const key = teamKeyFromInput(fields.kind, fields.number);
    if ('problem' in key) return form.refuse(key.problem);
    const done = await form.run((doc) => {
      const result = addTeamMember(teamOf(doc), name.name, key.key);
      if ('holder' in result) throw new Error(`${result.holder} is already on the team`);
      return setConfigPath(doc, ['team'], result.team as unknown as Json);
    }, 'Update team');
    if (done) edit({ name: '', number: '' });
  }

  const remove = (member: TeamMember) =>
    form.run((doc) => setConfigPath(doc, ['team'], removeTeamMember(teamOf(doc), member) as unknown as Json), 'Update team');

  return (
    <SettingsSection
      heading="Team"
      description="People on the team see everything this agent remembers when they write to it one-to-one: every conversation and every note. Everyone else only sees their own conversation. Add someone with the number or ID their chat arrives with."
    >
      <p className="settings-hint">Sees all of this agent’s memory and every conversation, and can create recurring schedules.</p>
      {config.error && <p className="settings-error">{config.error}</p>}
      {!config.error && !loaded && <p className="settings-note">Loading…</p>}
      {team.length > 0 && (
        <ul className="people-list" aria-label="Team">
          {team.map((member, index) => (
            <MemberRow key={`${member.name}-${member.keys.join(',')}-${index}`} member={member} disabled={form.saving} onRemove={() => remove(member)} />
          ))}
        </ul>
      )}
      <form
        className="settings-inline team-add"
        onSubmit={(event) => {
          event.preventDefault();
          void add();
        }}
      >
        <SettingsField label="Name">
          <input className="field-input" value={fields.name} maxLength={200} onChange={(event) => edit({ name: event.target.value })} />
        </SettingsField>
        <SettingsField label="Kind">
          <select className="field-input" value={fields.kind} onChange={(event) => edit({ kind: event.target.value as TeamKeyKind })}>
            {TEAM_KEY_KINDS.map((kind) => (
              <option key={kind.kind} value={kind.kind}>
                {kind.label}
              </option>
            ))}
          </select>
        </SettingsField>
        <SettingsField label="Number or ID">
          <input className="field-input" value={fields.number} inputMode="tel" onChange={(event) => edit({ number: event.target.value })} />
        </SettingsField>
        <button type="submit" className="button team-add-button" disabled={!loaded || form.saving}>
          Add
        </button>
      </form>
      <SaveStatus state={form} slug={slug} />
    </SettingsSection>
  );
}
