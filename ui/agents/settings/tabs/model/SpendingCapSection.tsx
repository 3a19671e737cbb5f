import { useId, useState } from 'react';
import { getConfigPath, readNumber, SaveStatus, setConfigPath, SettingsSection, useFormRun, type AgentConfigDocHandle } from '../../kit';
import { CAP_REFUSED, parseSpendingCap } from './modelTabRules';

function capText(raw: unknown): string {
  const value = readNumber(raw, Number.NaN);
  return Number.isFinite(value) ? String(value) : '';
}

/** The most one reply may cost; a cap the service refuses puts the stored one back in the field. */
export function SpendingCapSection({ slug, config }: { slug: string; config: AgentConfigDocHandle }) {
  const stored = capText(getConfigPath(config.doc, ['claude', 'max_budget_usd']));
  const [text, setText] = useState(stored);
  const form = useFormRun(config.save);
  const id = useId();

  async function save() {
    const entry = parseSpendingCap(text);
    if (!entry.ok) {
      form.refuse(CAP_REFUSED);
      return;
    }
    const saved = await form.run(
      (doc) => setConfigPath(doc, ['claude', 'max_budget_usd'], entry.value),
      entry.value === undefined ? 'Remove spending cap per reply' : 'Set spending cap per reply',
    );
    setText(saved ? (entry.value === undefined ? '' : String(entry.value)) : stored);
  }

  return (
    <SettingsSection
      heading="Spending cap per reply"
      description="The most one reply may cost, in US dollars. A reply that reaches it stops. Leave it empty for no cap."
    >
      <form
        className="settings-inline"
        onSubmit={(event) => {
          event.preventDefault();
          if (!form.saving && text.trim() !== stored) void save();
        }}
      >
        <span className="settings-affix" aria-hidden="true">
          $
        </span>
        <input
          id={id}
          className="field-input field-input--short"
          inputMode="decimal"
          placeholder="No cap"
          aria-label="Spending cap per reply"
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
        <button type="submit" className="button" aria-label="Save cap" disabled={form.saving || text.trim() === stored}>
          Save
        </button>
      </form>
      <SaveStatus state={form} slug={slug} />
    </SettingsSection>
  );
}
