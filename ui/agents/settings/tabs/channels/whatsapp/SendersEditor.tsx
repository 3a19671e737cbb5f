import { api } from '../../../../../foundation/api';
import { ChipList, EntryInput } from '../../../kit';
import { RecentList } from './RecentList';
import { useCollected } from './useCollected';
import { addIdentity, parseIdentity, SENDERS_EMPTY, type Collecting } from './whatsappRules';

export interface SendersEditorProps {
  slug: string;
  senders: readonly string[];
  onChange: (senders: string[]) => void;
  collect: Collecting;
  service?: Pick<typeof api, 'getRecentUnpaired'>;
}

const senderOf = (row: unknown) => (typeof row === 'object' && row !== null ? (row as { sender?: unknown }).sender : undefined);

/** The senders the pairing gate lets through, and the ones it turned away lately. */
export function SendersEditor({ slug, senders, onChange, collect, service = api }: SendersEditorProps) {
  const recent = useCollected(
    async () => ((await service.getRecentUnpaired(slug)).senders ?? []).map(senderOf).filter((s): s is string => typeof s === 'string'),
    collect === 'collecting',
  );
  const paired = new Set(senders.map((entry) => parseIdentity(entry) ?? entry));
  const waiting = recent.filter((sender) => !paired.has(parseIdentity(sender) ?? sender));

  return (
    <div className="settings-setting">
      {senders.length > 0 && <p className="settings-label">Paired senders</p>}
      <ChipList label="Paired senders" items={senders} onRemove={(gone) => onChange(senders.filter((entry) => entry !== gone))} />
      <EntryInput
        label="Add a phone number or WhatsApp ID"
        placeholder="+5218112345678 or lid:74324610425026"
        onAdd={(text) => {
          const added = addIdentity(senders, text);
          if ('problem' in added) return added.problem;
          onChange(added.list);
          return null;
        }}
      />
      <RecentList
        heading="Recently blocked senders"
        empty={SENDERS_EMPTY[collect]}
        entries={waiting.map((sender) => ({
          key: sender,
          code: sender,
          addLabel: `Add ${sender}`,
          onAdd: () => onChange([...senders, parseIdentity(sender) ?? sender]),
        }))}
      />
    </div>
  );
}
