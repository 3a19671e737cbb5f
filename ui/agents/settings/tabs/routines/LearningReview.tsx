import { useCallback, useEffect, useState } from 'react';
import { api } from '../../../../foundation/api';
import type { LearningReview as LearningRecord } from '../../../../foundation/api/types';
import { setConfigPath } from '../../config/configPath';
import { FormSave, SettingsField, SettingsSection, SwitchRow, useFormRun, type SaveConfig } from '../../kit';
import { entryText, learningChange, learningProblem, learningTodayText, readLearning, type LearningFields } from './routinesRules';

export interface LearningReviewProps {
  slug: string;
  save: SaveConfig;
  service?: Pick<typeof api, 'getAgentLearning'>;
}

export function LearningReview({ slug, save, service = api }: LearningReviewProps) {
  const [record, setRecord] = useState<LearningRecord | null>(null);
  const [failed, setFailed] = useState(false);
  const form = useFormRun(save);

  const load = useCallback(async () => {
    try {
      setRecord(await service.getAgentLearning(slug));
      setFailed(false);
    } catch {
      setFailed(true);
    }
  }, [slug, service]);

  useEffect(() => {
    void load();
  }, [load]);

  return (
    <SettingsSection
      heading="Learning review"
      description="After a conversation goes quiet, your agent looks back at it for corrections, preferences and repeated mistakes, and saves what’s worth keeping. Only conversations with a sign of something to learn are reviewed, and there’s a daily limit."
    >
      {record ? (
        <LearningForm record={record} form={form} slug={slug} onSaved={load} />
      ) : failed ? (
        <p className="settings-error">Couldn’t load the learning review.</p>
      ) : (
        <p className="settings-note">Loading…</p>
      )}
    </SettingsSection>
  );
}

interface LearningFormProps {
  record: LearningRecord;
  form: ReturnType<typeof useFormRun>;
  slug: string;
  onSaved: () => Promise<void>;
}

function LearningForm({ record, form, slug, onSaved }: LearningFormProps) {
  const [fields, setFields] = useState<LearningFields>(() => readLearning(record));
  const metered = record.today?.metered === true;
  const loaded = readLearning(record);

  // The fields follow the record whenever the service's values change.
  useEffect(() => {
    setFields(loaded);
  }, [loaded.enabled, loaded.reviews, loaded.budget]);

  async function run(change: Parameters<typeof form.run>[0], description: string) {
    if (await form.run(change, description)) await onSaved();
  }

  function onSave() {
    const problem = learningProblem(fields, metered);
    if (problem) form.refuse(problem);
    else void run(learningChange(record, fields, metered), 'Updated learning review settings');
  }

  return (
    <>
      <SwitchRow
        label="Review conversations after they go quiet"
        hint={record.mode === 'auto' ? record.why : undefined}
        checked={fields.enabled}
        onChange={(enabled) => setFields((current) => ({ ...current, enabled }))}
      />
      {record.mode !== 'auto' && (
        <button
          type="button"
          className="button--link settings-inline-action"
          disabled={form.saving}
          onClick={() => void run((doc) => setConfigPath(doc, ['learning', 'enabled'], undefined), 'Learning review back to the default')}
        >
          Use the default (on with a plan, off with pay-per-use keys)
        </button>
      )}
      <SettingsField label="Reviews per day" hint="Each review is preceded by a quick check; up to four quick checks per review.">
        <input className="field-input field-input--short" type="number" min={0} max={12} inputMode="numeric" value={fields.reviews} onChange={(e) => setFields({ ...fields, reviews: e.target.value })} />
      </SettingsField>
      {metered && (
        <SettingsField label="Daily spend limit (USD)">
          <input className="field-input field-input--short" inputMode="decimal" value={fields.budget} onChange={(e) => setFields({ ...fields, budget: e.target.value })} />
        </SettingsField>
      )}
      <p className="settings-status-line">{learningTodayText(record)}</p>
      {(record.recent ?? []).length > 0 && (
        <ul className="learning-recent" aria-label="Recent reviews">
          {(record.recent ?? []).map((entry, index) => (
            <li key={`${String(entry.ts)}-${index}`}>{entryText(entry)}</li>
          ))}
        </ul>
      )}
      <FormSave form={form} onSave={onSave} slug={slug} />
    </>
  );
}
