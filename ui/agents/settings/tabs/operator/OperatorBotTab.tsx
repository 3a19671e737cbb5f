import { useEffect, useRef, useState } from 'react';
import { api } from '../../../../foundation/api';
import type { OperatorBotRecord } from '../../../../foundation/api/types';
import { ErrorLine, SettingsField, SettingsSection, useBusyAction, useLoaded } from '../../kit';
import { readUserIds, testOutcome } from './operatorRules';

const TOKEN_KEY = 'QUILLMOOR_OPERATOR_BOT_TOKEN';
const START_LOOKS = 6;
const START_LOOK_MS = 1500;

/** The installation's Telegram bot that sends linking codes and approval requests to its operators. */
export function OperatorBotTab() {
  const loaded = useLoaded(() => api.getOperatorBot(), 'operator-bot');
  if (loaded.error) return <ErrorLine>The operator bot isn't available on this installation.</ErrorLine>;
  if (!loaded.value) return <p className="settings-note">Loading…</p>;
  return <OperatorBotForm initial={loaded.value} />;
}

function OperatorBotForm({ initial }: { initial: OperatorBotRecord }) {
  const [record, setRecord] = useState(initial);
  const [token, setToken] = useState('');
  const [ids, setIds] = useState((initial.user_ids ?? []).join(', '));
  const [problem, setProblem] = useState('');
  const [tested, setTested] = useState('');
  const action = useBusyAction();
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );

  /** A bot just given its token takes a moment to start: look again a few times until it runs or fails. */
  const watchStart = async (saved: OperatorBotRecord) => {
    let current = saved;
    for (let look = 0; look < START_LOOKS && !current.running && !current.error; look += 1) {
      await new Promise((wait) => setTimeout(wait, START_LOOK_MS));
      if (!live.current) return;
      try {
        current = await api.getOperatorBot();
      } catch {
        return;
      }
      if (live.current) setRecord(current);
    }
  };

  const save = async () => {
    const read = readUserIds(ids);
    if ('problem' in read) {
      setProblem(read.problem);
      return;
    }
    setProblem('');
    setTested('');
    const typed = token.trim();
    let saved: OperatorBotRecord | null = null;
    const succeeded = await action.run(async () => {
      if (typed) await api.setSecret(TOKEN_KEY, typed);
      saved = await api.setOperatorBot(read.ids);
    }, 'Couldn’t save the operator bot. Try again.');
    if (!succeeded || !saved || !live.current) return;
    const answer: OperatorBotRecord = saved;
    setRecord(answer);
    setToken('');
    setIds((answer.user_ids ?? read.ids).join(', '));
    if (!answer.running && !answer.error && (typed || answer.token_set)) void watchStart(answer);
  };

  const test = async () => {
    setTested('');
    await action.run(async () => {
      const answer = await api.testOperatorBot();
      if (live.current) setTested(testOutcome(answer));
    }, 'Couldn’t send the test message. Try again.');
  };

  return (
    <div className="settings-stack">
      <SettingsSection
        heading="Telegram bot"
        description="It sends to the people listed below, for every agent. Agents with their own Telegram bot also send to their main human. Create the bot with @BotFather."
      >
        <SettingsField label={`Bot token ${record.token_set ? '(set — leave empty to keep it)' : '(not set)'}`}>
          <input className="field-input" type="password" autoComplete="off" value={token} disabled={action.busy} onChange={(event) => setToken(event.target.value)} />
        </SettingsField>
        <SettingsField
          label="Telegram user IDs"
          hint="One or more, separated by commas. Everyone listed can link WhatsApp numbers and approve senders and groups, and each of them presses Start with the bot once."
          error={problem || undefined}
        >
          <input className="field-input" inputMode="numeric" value={ids} disabled={action.busy} onChange={(event) => setIds(event.target.value)} />
        </SettingsField>
        <div className="settings-inline">
          <button type="button" className="button button--small" disabled={action.busy} onClick={() => void save()}>
            Save
          </button>
          {record.running && (
            <button type="button" className="button button--quiet button--small" disabled={action.busy} onClick={() => void test()}>
              Send test message
            </button>
          )}
          <span className={record.running ? 'state-chip state-chip--ok' : 'state-chip'} role="status">
            {record.running ? 'Running' : 'Stopped'}
          </span>
        </div>
        {record.error && <ErrorLine>{record.error}</ErrorLine>}
        {action.error && <ErrorLine>{action.error}</ErrorLine>}
        <div aria-live="polite">{tested && <p className="settings-note">{tested}</p>}</div>
      </SettingsSection>
    </div>
  );
}
