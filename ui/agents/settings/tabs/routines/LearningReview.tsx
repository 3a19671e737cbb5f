import { useEffect } from 'react';
import { api } from '../../../../foundation/api';
import type { LearningReview as LearningRecord } from '../../../../foundation/api/types';
import { setConfigPath } from '../../config/configPath';
import { FormSave, SettingsField, SettingsSection, SwitchRow, useFormFields, useFormRun, useLoaded, type FormRun, type SaveConfig } from '../../kit';
import { entryText, learningChange, learningProblem, learningTodayText, readLearning, type LearningFields } from './routinesRules';

export interface LearningReviewProps {
  slug: string;
  save: SaveConfig;
  service?: Pick<typeof api, 'getAgentLearning'>;
}

export function LearningReview({ slug, save, service = api }: LearningReviewProps) {
  const record = useLoaded(() => service.getAgentLearning(slug), slug);
  const form = useFormRun(save);
  return (
    <SettingsSection
      heading="Learning review"
      description="After a conversation goes quiet, your agent looks back at it for corrections, preferences and repeated mistakes, and saves what’s worth keeping. Only conversations with a sign of something to learn are reviewed, and there’s a daily limit."
    >
      {record.value ? (
        <LearningForm record={record.value} form={form} slug={slug} onSaved={record.reload} />
      ) : record.error ? (
        <p className="settings-error">Couldn’t load the learning review.</p>
      ) : (
        <p className="settings-note">Loading…</p>
      )}
    </SettingsSection>
  );
}

interface LearningFormProps {
  record: LearningRecord;
  form: FormRun;
  slug: string;
  onSaved: () => Promise<void>;
}

function LearningForm({ record, form, slug, onSaved }: LearningFormProps) {
  const { fields, edit, setFields } = useFormFields<LearningFields>(() => readLearning(record));
  const metered = record.today?.metered === true;
  const loaded = readLearning(record);

  // The fields follow the record whenever the service's values change.
  useEffect(() => {
    setFields(loaded);
  }, [loaded.enabled, loaded.reviews, loaded.budget]);

  async function afterSave(saved: Promise<boolean>) {
    if (await saved) await onSaved();
  }

  return (
    <>
      <SwitchRow
        label="Review conversations after they go quiet"
        hint={record.mode === 'auto' ? record.why : undefined}
        checked={fields.enabled}
        onChange={(enabled) => edit({ enabled })}
      />
      {record.mode !== 'auto' && (
        <button
          type="button"
          className="button--link settings-inline-action"
          disabled={form.saving}
          onClick={() => void afterSave(form.run((doc) => setConfigPath(doc, ['learning', 'enabled'], undefined), 'Learning review back to the default'))}
        >
          Use the default (on with a plan, off with pay-per-use keys)
        </button>
      )}
      <SettingsField label="Reviews per day" hint="Each review is preceded by a quick check; up to four quick checks per review.">
        <input className="field-input field-input--short" type="number" min={0} max={12} inputMode="numeric" value={fields.reviews} onChange={(e) => edit({ reviews: e.target.value })} />
      </SettingsField>
      {metered && (
        <SettingsField label="Daily spend limit (USD)">
          <input className="field-input field-input--short" inputMode="decimal" value={fields.budget} onChange={(e) => edit({ budget: e.target.value })} />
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
      <FormSave
        form={form}
        onSave={() =>
          void afterSave(form.submit(learningProblem(fields, metered), learningChange(record, fields, metered), 'Updated learning review settings'))
        }
        slug={slug}
      />
    </>
  );
}
