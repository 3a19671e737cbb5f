import { api } from '../../../../../foundation/api';
import { ChipList, EntryInput } from '../../../kit';
import { RecentList } from './RecentList';
import { useCollected } from './useCollected';
import { addGroup, GROUPS_EMPTY, parseGroupId, type Collecting } from './whatsappRules';

export interface GroupsEditorProps {
  slug: string;
  groups: readonly string[];
  listenOnly: readonly string[];
  onChange: (groups: string[], listenOnly: string[]) => void;
  collect: Collecting;
  service?: Pick<typeof api, 'getRecentBlockedGroups'>;
}

interface BlockedGroup {
  id: string;
  subject: string | null;
}

function blockedGroup(row: unknown): BlockedGroup | null {
  if (typeof row !== 'object' || row === null) return null;
  const { group_id: id, subject } = row as { group_id?: unknown; subject?: unknown };
  return typeof id === 'string' ? { id, subject: typeof subject === 'string' && subject.trim() ? subject : null } : null;
}

/** The WhatsApp groups the agent answers (or only listens) in, and the ones it turned away lately. */
export function GroupsEditor({ slug, groups, listenOnly, onChange, collect, service = api }: GroupsEditorProps) {
  const recent = useCollected(
    async () => ((await service.getRecentBlockedGroups(slug)).groups ?? []).map(blockedGroup).filter((g): g is BlockedGroup => g !== null),
    collect === 'collecting',
  );
  const allowed = new Set(groups.map((id) => parseGroupId(id) ?? id));
  const waiting = recent.filter((group) => !allowed.has(parseGroupId(group.id) ?? group.id));
  const add = (id: string) => onChange([...groups, id], [...listenOnly]);

  return (
    <div className="settings-setting">
      {groups.length > 0 && <p className="settings-label">Allowed groups</p>}
      <ChipList
        label="Allowed groups"
        items={groups}
        onRemove={(gone) => onChange(groups.filter((id) => id !== gone), listenOnly.filter((id) => id !== gone))}
        extra={(id) => (
          <label className="chip-option">
            <input
              type="checkbox"
              aria-label={`Listen only in ${id}`}
              checked={listenOnly.includes(id)}
              onChange={(event) => onChange([...groups], event.target.checked ? [...listenOnly, id] : listenOnly.filter((entry) => entry !== id))}
            />
            <span aria-hidden="true">Listen only</span>
          </label>
        )}
      />
      {groups.length > 0 && (
        <p className="settings-hint">Listen only: the agent reads the group and never writes there, not even when someone mentions or replies to this number.</p>
      )}
      <EntryInput
        label="Add a group id"
        placeholder="group:120363012345678901"
        onAdd={(text) => {
          const added = addGroup(groups, text);
          if ('problem' in added) return added.problem;
          onChange(added.list, [...listenOnly]);
          return null;
        }}
      />
      <RecentList
        heading="Recently blocked groups"
        empty={GROUPS_EMPTY[collect]}
        entries={waiting.map((group) => ({
          key: group.id,
          title: group.subject ?? 'Unnamed group',
          code: group.id,
          addLabel: `Add ${group.subject ?? group.id}`,
          onAdd: () => add(parseGroupId(group.id) ?? group.id),
        }))}
      />
    </div>
  );
}
