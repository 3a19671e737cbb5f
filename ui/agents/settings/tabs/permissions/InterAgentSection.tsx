import { useEffect, useState } from 'react';
import { api } from '../../../../foundation/api';
import type { AgentRow, Json } from '../../../../foundation/api/types';
import { useChatStore } from '../../../../conversations/store/useChatStore';
import { Collapsible, ErrorLine, getConfigPath, SaveStatus, setConfigPath, SettingsField, SettingsSection, SwitchRow, useLoaded, useSettingRun, type AgentConfigDocHandle } from '../../kit';
import { agentAddress, type InterAgent, type InterAgentLimit, limitFromInput, megabytesText, readInterAgent, tickAgent, unmatchedEntries, unmatchedText } from './permissionsRules';

interface LimitField {
  key: InterAgentLimit;
  label: string;
  minimum: number;
  unit?: string;
  help: (slug: string, value: number) => string;
}

const LIMITS: readonly LimitField[] = [
  {
    key: 'max_concurrent_rooms',
    label: 'Max concurrent rooms',
    minimum: 1,
    help: (s) =>
      `How many one-to-one conversations ${s} can have open at once that it started itself. Conversations another agent starts with ${s} don’t count, and neither do standing groups.`,
  },
  { key: 'max_spawns_per_turn', label: 'Max spawns per turn', minimum: 1, help: (s) => `How many conversations ${s} can start while working on one message.` },
  {
    key: 'max_room_chain',
    label: 'Max room chain',
    minimum: 0,
    help: (s) =>
      `How many conversations can follow one another before you have to say something. A conversation ends by waking ${s} with a report of what happened, and that report is a turn like any other — so it can start the next conversation, whose report starts the one after. 1 means a report may not start another; 0 means no limit at all, which puts that loop back.`,
  },
  {
    key: 'max_turns_per_room',
    label: 'Max turns per room',
    minimum: 0,
    help: () =>
      'Turn budget for one conversation — every reply from either agent spends one. Running out closes a one-to-one room as blocked; a group room stays open and only that exchange ends. 0 means no limit.',
  },
  {
    key: 'room_timeout_s',
    label: 'Room timeout',
    minimum: 0,
    unit: 'seconds',
    help: () =>
      'Total time a one-to-one room gets, counted from the moment it starts. NOT an idle timeout — nothing resets it, so a room busy every second still stops here. It is the backstop for a conversation nobody is watching: there is no Stop button on one, and its turn budget may never run out. A group room does not read this at all — a group has you in it, so each turn inside it is bounded by the turn timeout instead. 0 means no deadline.',
  },
  {
    key: 'turn_timeout_s',
    label: 'Turn timeout',
    minimum: 0,
    unit: 'seconds',
    help: () =>
      'Time ONE agent’s turn gets. Spent and renewed per turn rather than drained across the conversation, so the last agent to speak is judged on how long it took and not on what everybody before it spent — which is how a working turn used to be killed on the room’s clock to the second. In a group room this is the only wall clock there is, so the number you set here is the number that applies. In a one-to-one room a turn is bounded by whichever is tighter, this or the room’s remaining time. 0 means no per-turn limit.',
  },
  {
    key: 'job_timeout_s',
    label: 'Job timeout',
    minimum: 0,
    unit: 'seconds',
    help: (s) =>
      `Time a job gets. A job is long work ${s} accepted in a conversation and runs on its own, outside it — so the room can close on time while the work goes on. When this runs out the job is stopped, and the agent that asked gets a message saying so. 0 means no time limit.`,
  },
  {
    key: 'job_max_budget_usd',
    label: 'Job spend cap',
    minimum: 0,
    unit: 'USD',
    help: (s) => `The most one job by ${s} may spend, in whole US dollars. Reaching it stops the job, and the agent that asked gets a message saying so. 0 means no spend cap.`,
  },
  {
    key: 'max_share_bytes',
    label: 'Max share bytes',
    minimum: 1,
    unit: 'bytes',
    help: (s, value) => `The largest file ${s} can hand to another agent (${megabytesText(value)} MB today).`,
  },
];

/** A number field that commits on leaving it: a whole number at or above its minimum, else the value comes back. */
function LimitInput({ field, slug, value, disabled, onCommit }: { field: LimitField; slug: string; value: number; disabled: boolean; onCommit: (value: number) => void }) {
  const [typed, setTyped] = useState(String(value));
  useEffect(() => setTyped(String(value)), [value]);
  function commit() {
    const next = limitFromInput(typed, field.minimum);
    if (next === null || next === value) {
      setTyped(String(value));
      return;
    }
    onCommit(next);
  }
  return (
    <SettingsField label={field.unit ? `${field.label} (${field.unit})` : field.label} hint={field.help(slug, value)}>
      <input
        className="field-input limit-input"
        type="number"
        inputMode="numeric"
        min={field.minimum}
        step={1}
        value={typed}
        disabled={disabled}
        onChange={(event) => setTyped(event.target.value)}
        onBlur={commit}
        onKeyDown={(event) => {
          if (event.key === 'Enter') event.currentTarget.blur();
        }}
      />
    </SettingsField>
  );
}

const GROUP_NOTE =
  'In a group room those three are shared: every member’s value is read and the TIGHTEST one wins, so raising yours here can be overruled by another member who set a smaller one. 0 means no limit — except in a group where every member says 0, which falls back to the built-in defaults instead, because a group room never closes and would otherwise have no backstop at all. The room timeout is reduced with them but a group never reads the result, as its own line says. Both want a number: a tolve.yaml that says ';

/** Whether this agent may talk to other agents directly, with whom, and within which limits. */
export function InterAgentSection({ slug, config, service = api }: { slug: string; config: AgentConfigDocHandle; service?: Pick<typeof api, 'listAgents'> }) {
  const agents = useLoaded(() => service.listAgents().catch((): AgentRow[] => []), 'agents');
  const names = useChatStore((s) => s.fetchedAgents);
  const run = useSettingRun<InterAgent>(config.save);
  if (config.error) return <SettingsSection heading="Agent-to-agent conversations"><ErrorLine>{config.error}</ErrorLine></SettingsSection>;
  if (!config.doc || agents.value === undefined)
    return (
      <SettingsSection heading="Agent-to-agent conversations">
        <p className="settings-note">Loading…</p>
      </SettingsSection>
    );
  const stored = readInterAgent(getConfigPath(config.doc, ['inter_agent']));
  const settings = run.pending ?? stored;
  const others = agents.value.filter((row) => row.slug !== slug);
  const nameOf = (other: string) => names.find((agent) => agent.slug === other)?.name || other;

  function change(patch: Partial<InterAgent>) {
    if (run.saving) return;
    void run.run(
      { ...settings, ...patch },
      (doc) => Object.entries(patch).reduce((next, [key, value]) => setConfigPath(next, ['inter_agent', key], value as Json), doc),
      'Update agent-to-agent conversations',
    );
  }

  const ticked = new Set(settings.can_initiate_with.map((entry) => entry.trim()));
  const unmatched = unmatchedEntries(settings.can_initiate_with, others.map((row) => row.slug));
  const anyStopped = others.some((row) => row.status !== 'running');

  return (
    <SettingsSection
      heading="Agent-to-agent conversations"
      description={`Let ${slug} talk directly to another agent on this machine — hand over a job, ask a question, get an answer back — and be reachable when another agent starts one. You can read everything they say to each other.`}
    >
      <SwitchRow
        label="Allow agent-to-agent conversations"
        hint={`Off by default. Turn this on so ${slug} can ask and answer questions with accepted remote contacts. Choose local agents below to let ${slug} start conversations on this installation.`}
        checked={settings.enabled}
        disabled={run.saving}
        onChange={(enabled) => change({ enabled })}
      />
      {settings.enabled && (
        <>
          <SettingsField
            group
            label={`Local agents ${slug} can start a conversation with`}
            hint={`Tick a local agent to let ${slug} open a conversation with it. It works one way only. To let that agent start a conversation with ${slug}, open its Permissions and tick ${slug} there.`}
          >
            {others.length === 0 ? (
              <p className="settings-note">There are no other local agents on this installation. To connect with an agent on another installation, open Remote contacts.</p>
            ) : (
              <ul className="people-list">
                {others.map((row) => (
                  <li key={row.slug} className="people-row">
                    <input
                      type="checkbox"
                      id={`inter-${slug}-${row.slug}`}
                      aria-label={row.slug}
                      checked={ticked.has(agentAddress(row.slug))}
                      disabled={run.saving}
                      onChange={(event) => change({ can_initiate_with: tickAgent(settings.can_initiate_with, row.slug, event.target.checked) })}
                    />
                    <label htmlFor={`inter-${slug}-${row.slug}`} className="people-row-name">
                      {nameOf(row.slug)}
                    </label>
                    {nameOf(row.slug) !== row.slug && <span className="settings-note">{row.slug}</span>}
                    {row.status !== 'running' && <span className="settings-warning">not running</span>}
                  </li>
                ))}
              </ul>
            )}
            {anyStopped && <p className="settings-hint">An agent that is not running cannot be reached — start it from the sidebar first. One agent is never allowed to start another.</p>}
            {unmatched.length > 0 && <p className="settings-warning">{unmatchedText(unmatched)}</p>}
          </SettingsField>
          <SwitchRow
            label="Allow file share"
            hint={`Lets ${slug} send a file from its own folder to the other agent during a conversation. Off by default: a shared file leaves this agent’s folder and lands in another agent’s.`}
            checked={settings.allow_file_share}
            disabled={run.saving}
            onChange={(allow) => change({ allow_file_share: allow })}
          />
          <Collapsible summary="Advanced limits">
            <p className="settings-hint">Safety valves, not permissions. When a conversation is refused and the message tells you to raise one of these, this is where it lives.</p>
            <div className="limit-grid">
              {LIMITS.map((field) => (
                <div key={field.key} className="settings-setting">
                  <LimitInput field={field} slug={slug} value={settings[field.key]} disabled={run.saving} onCommit={(value) => change({ [field.key]: value })} />
                  {field.key === 'turn_timeout_s' && (
                    <p className="settings-hint">
                      {GROUP_NOTE}
                      <code>yes</code> where a number belongs is rejected outright, and the whole block falls back to the defaults with rooms off.
                    </p>
                  )}
                </div>
              ))}
            </div>
            <label className="check-row">
              <input
                type="checkbox"
                checked={settings.notify_telegram_on_close}
                disabled={run.saving}
                onChange={(event) => change({ notify_telegram_on_close: event.target.checked })}
              />
              <span>
                <span className="settings-label">Telegram message when a conversation ends</span>
                <span className="settings-hint">Sends you a short summary on Telegram, so an exchange between two agents is never invisible to you.</span>
              </span>
            </label>
          </Collapsible>
        </>
      )}
      <SaveStatus state={run} slug={slug} />
    </SettingsSection>
  );
}
