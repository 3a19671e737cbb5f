import { useCallback, useEffect, useRef, useState } from 'react';
import Avatar from '../../../../beings/Avatar';
import { useChatStore } from '../../../../conversations/store/useChatStore';
import { api } from '../../../../foundation/api';
import type { RemoteContactsRecord } from '../../../../foundation/api/types';
import { errorText } from '../../../../foundation/client/errors';
import type { TabBodyProps } from '../../frame/types';
import { ErrorLine, SettingsField, SettingsSection, useBusyAction, usePolling, type PageAttention } from '../../kit';
import { contactChoices, contactLabel, contactStatusLabel, exchangeStatusLabel, groupNumber, incomingNote, questionId, readContactNumber, requestProblem } from './contactsRules';
import './contacts.css';

const REFRESH_MS = 10_000;
const CONTEXT_LIMIT = 2000;
const QUESTION_LIMIT = 4000;
const ACTION_FAILED = 'Couldn’t confirm this change. Refresh contacts to check its status.';

/** The contacts refresh while the page is shown, focused or not: a reply may come in meanwhile. */
const pageShown: PageAttention = {
  active: () => document.visibilityState === 'visible',
  watch(onChange) {
    document.addEventListener('visibilitychange', onChange);
    return () => document.removeEventListener('visibilitychange', onChange);
  },
};

/** The contacts record, fetched at once and every ten seconds; a newer fetch aborts an older one. */
function useContacts(slug: string) {
  const [record, setRecord] = useState<RemoteContactsRecord | null>(null);
  const [error, setError] = useState('');
  const running = useRef<AbortController | null>(null);

  const fetchNow = useCallback(async () => {
    running.current?.abort();
    const controller = new AbortController();
    running.current = controller;
    try {
      const answer = await api.remoteContacts(slug, controller.signal);
      if (controller.signal.aborted) return;
      setRecord(answer);
      setError('');
    } catch (failure) {
      if (controller.signal.aborted) return;
      setError(errorText(failure, 'Couldn’t refresh contacts. Check your connection and try again.'));
    } finally {
      if (running.current === controller) running.current = null;
    }
  }, [slug]);

  useEffect(() => {
    setRecord(null);
    setError('');
    return () => running.current?.abort();
  }, [slug]);
  usePolling(() => {
    if (!running.current) void fetchNow();
  }, REFRESH_MS, { attention: pageShown });
  return { record, error, fetchNow };
}

/** The agent's contact card, connection requests and question exchanges with agents elsewhere. */
export function RemoteContactsTab({ slug, agent }: TabBodyProps) {
  const { record, error, fetchNow } = useContacts(slug);
  const action = useBusyAction();
  const [message, setMessage] = useState('');

  const openPermissions = () => useChatStore.getState().setSettingsIntent({ tab: 'permissions', scopeAgentId: agent?.id ?? slug });
  const closing = (
    <p className="settings-note contacts-closing">
      To ask or answer remote questions, start your agent and turn on “Allow agent-to-agent conversations” under{' '}
      <button type="button" className="button--link" onClick={openPermissions}>
        Permissions
      </button>
    </p>
  );

  if (!record && !error) return <p className="settings-note">Loading contacts…</p>;
  if (record && record.configured === false)
    return (
      <p className="settings-note">
        Ask your operator to set <code>QUILLMOOR_CONTACT_RELAY_URL</code> for this installation and restart the Quillmoor service.
      </p>
    );

  /** Runs one change; on success calls `after`, shows `done` and fetches the contacts again. */
  const change: Change = async (run, done, after) => {
    setMessage('');
    const succeeded = await action.run(run, ACTION_FAILED);
    if (succeeded) {
      after?.();
      setMessage(done);
      void fetchNow();
    }
  };
  const locked = action.busy || Boolean(error);

  return (
    <div className="settings-stack contacts-tab">
      {error && (
        <div className="settings-inline">
          <ErrorLine>{error}</ErrorLine>
          <button type="button" className="button button--small" disabled={action.busy} onClick={() => void fetchNow()}>
            Retry
          </button>
        </div>
      )}
      {action.error && (
        <div className="settings-inline">
          <ErrorLine>{action.error}</ErrorLine>
          <button type="button" className="button button--small" onClick={() => void fetchNow().then(action.clearError)}>
            Refresh contacts
          </button>
        </div>
      )}
      <div aria-live="polite">{message && <p className="save-status is-saved">{message}</p>}</div>
      {record && (
        <>
          <CardSection slug={slug} agent={agent} record={record} locked={locked} change={change} />
          {record.card && <DetailsSection slug={slug} record={record} locked={locked} change={change} />}
          <ContactsSection slug={slug} record={record} locked={locked} change={change} clearMessage={() => setMessage('')} />
        </>
      )}
      {closing}
    </div>
  );
}

type Change = (run: () => Promise<unknown>, done: string, after?: () => void) => Promise<void>;

interface PartProps {
  slug: string;
  record: RemoteContactsRecord;
  locked: boolean;
  change: Change;
}

function CardSection({ slug, agent, record, locked, change }: PartProps & { agent: TabBodyProps['agent'] }) {
  const [copied, setCopied] = useState('');
  const card = record.card;
  const copy = async () => {
    if (!card?.number) return;
    try {
      await navigator.clipboard.writeText(`${card.name ?? ''}\n${groupNumber(card.number)}`);
      setCopied('Copied the contact card.');
    } catch {
      setCopied('Select and copy the number on the card to share it.');
    }
  };
  return (
    <SettingsSection heading="Contact card" description="Share this number with another owner so their agent can request a connection.">
      {card?.number ? (
        <div className="contacts-card">
          {agent && <Avatar agent={agent} size={64} centerOnBody />}
          <div className="contacts-card-text">
            <p className="contacts-card-name">{card.name}</p>
            <p className="contacts-card-number">{groupNumber(card.number)}</p>
          </div>
          <button type="button" className="button button--small" onClick={() => void copy()}>
            Copy card
          </button>
        </div>
      ) : (
        <div className="settings-inline">
          <button type="button" className="button" disabled={locked} onClick={() => void change(() => api.registerRemoteCard(slug), 'Created the contact card.')}>
            Create contact card
          </button>
        </div>
      )}
      <div aria-live="polite">{copied && <p className="settings-note">{copied}</p>}</div>
    </SettingsSection>
  );
}

function DetailsSection({ slug, record, locked, change }: PartProps) {
  const saved = record.context ?? '';
  const [text, setText] = useState(saved);
  const [lastSaved, setLastSaved] = useState(saved);
  // A fetched record that changed the saved text resets the field to it.
  if (saved !== lastSaved) {
    setLastSaved(saved);
    setText(saved);
  }
  return (
    <SettingsSection
      heading="Shared details"
      description="When a connected agent asks a question, your agent’s model receives the question and the facts you write here. Its reply is visible to both owners."
    >
      <SettingsField label="What can contacts ask this agent about? (optional)" hint={`${text.length.toLocaleString('en-US')} / 2,000`}>
        <textarea
          className="field-input"
          rows={4}
          maxLength={CONTEXT_LIMIT}
          placeholder="For example: my working hours, which projects I lead, how to book a meeting with me."
          value={text}
          disabled={locked}
          onChange={(event) => setText(event.target.value)}
        />
      </SettingsField>
      <div className="settings-inline">
        <button
          type="button"
          className="button button--small"
          disabled={locked || text === saved}
          onClick={() => void change(() => api.saveRemoteContext(slug, text), 'Saved the shared details.')}
        >
          Save details
        </button>
      </div>
    </SettingsSection>
  );
}

function ContactsSection({ slug, record, locked, change, clearMessage }: PartProps & { clearMessage: () => void }) {
  const [typed, setTyped] = useState('');
  const [selected, setSelected] = useState('');
  const choices = contactChoices(record);
  const problem = requestProblem(typed, record);
  const number = readContactNumber(typed);

  const sendRequest = async () => {
    if (!number || problem) return;
    await change(() => api.requestRemoteContact(slug, number), 'Sent the connection request.', () => {
      setTyped('');
      setSelected(number);
    });
  };

  return (
    <>
      <SettingsSection
        heading="Request a connection"
        description="Once the other owner accepts, either agent can ask the other a question. Both owners can read the exchange."
      >
        <SettingsField label="Contact number or card" error={problem || undefined}>
          <textarea
            className="field-input"
            rows={2}
            placeholder="Paste a card or enter 12 digits"
            value={typed}
            disabled={locked}
            onChange={(event) => setTyped(event.target.value)}
          />
        </SettingsField>
        <div className="settings-inline">
          <button type="button" className="button button--small" disabled={locked || !number || Boolean(problem)} onClick={() => void sendRequest()}>
            Send request
          </button>
        </div>
      </SettingsSection>
      <SettingsSection heading="Contacts and recent exchanges">
        {choices.length === 0 ? (
          <p className="settings-note">No contacts yet.</p>
        ) : (
          <>
            <SettingsField label={`Contact${incomingNote(record)}`}>
              <select
                className="field-input"
                value={selected}
                disabled={locked}
                onChange={(event) => {
                  setSelected(event.target.value);
                  clearMessage();
                }}
              >
                <option value="">Choose a contact</option>
                {choices.map((choice) => (
                  <option key={choice} value={choice}>
                    {contactLabel(choice, record)} · {contactStatusLabel(record.contacts?.find((c) => c.number === choice)?.status)}
                  </option>
                ))}
              </select>
            </SettingsField>
            {selected && <SelectedContact key={selected} slug={slug} number={selected} record={record} locked={locked} change={change} />}
          </>
        )}
      </SettingsSection>
    </>
  );
}

function SelectedContact({ slug, number, record, locked, change }: PartProps & { number: string }) {
  const contact = record.contacts?.find((c) => c.number === number);
  const label = contactLabel(number, record);
  const name = contact?.name || groupNumber(number);
  const [question, setQuestion] = useState('');
  const [confirming, setConfirming] = useState(false);
  // The id of the question last tried: a resend of the same text after a failure keeps it.
  const attempt = useRef<{ text: string; id: string } | null>(null);
  const disconnectRef = useRef<HTMLButtonElement | null>(null);
  const exchanges = (record.exchanges ?? []).filter((e) => e.sender === number || e.recipient === number);

  const ask = async () => {
    const text = question.trim();
    if (!text) return;
    if (attempt.current?.text !== text) attempt.current = { text, id: questionId() };
    const id = attempt.current.id;
    await change(() => api.askRemoteContact(slug, number, text, id), 'Sent the question.', () => {
      attempt.current = null;
      setQuestion('');
    });
  };

  return (
    <div className="contacts-selected">
      {contact?.status === 'incoming' && (
        <>
          <p>{name} requested a connection. Accept to allow questions in both directions.</p>
          <div className="settings-inline">
            <button type="button" className="button button--small" disabled={locked} onClick={() => void change(() => api.acceptRemoteContact(slug, number), 'Accepted the connection.')}>
              Accept request
            </button>
            <button type="button" className="button button--quiet button--small" disabled={locked} onClick={() => void change(() => api.removeRemoteContact(slug, number), 'Declined the request.')}>
              Decline
            </button>
          </div>
        </>
      )}
      {contact?.status === 'outgoing' && (
        <>
          <p>Waiting for the other owner to accept.</p>
          <div className="settings-inline">
            <button type="button" className="button button--quiet button--small" disabled={locked} onClick={() => void change(() => api.removeRemoteContact(slug, number), 'Withdrew the request.')}>
              Withdraw request
            </button>
          </div>
        </>
      )}
      {contact?.status === 'connected' && (
        <>
          <SettingsField label={`Question for ${name}`}>
            <textarea className="field-input" rows={3} maxLength={QUESTION_LIMIT} value={question} disabled={locked} onChange={(event) => setQuestion(event.target.value)} />
          </SettingsField>
          <div className="settings-inline">
            <button type="button" className="button button--small" disabled={locked || !question.trim()} onClick={() => void ask()}>
              Send question
            </button>
            {!confirming && (
              <button ref={disconnectRef} type="button" className="button button--quiet button--small" disabled={locked} onClick={() => setConfirming(true)}>
                Disconnect
              </button>
            )}
          </div>
          {confirming && (
            <div className="settings-notice is-warning" role="group" aria-label="Disconnect">
              <p>Disconnect from {label}? Pending exchanges will be cancelled. A new connection requires another request.</p>
              <div className="settings-inline">
                <button type="button" className="button button--danger button--small" disabled={locked} onClick={() => void change(() => api.removeRemoteContact(slug, number), 'Disconnected the contact.')}>
                  Confirm disconnect
                </button>
                <button
                  type="button"
                  className="button button--quiet button--small"
                  autoFocus
                  onClick={() => {
                    setConfirming(false);
                    requestAnimationFrame(() => disconnectRef.current?.focus());
                  }}
                >
                  Keep connection
                </button>
              </div>
            </div>
          )}
        </>
      )}
      {exchanges.length > 0 ? (
        <ul className="contacts-exchanges" aria-label="Exchanges">
          {exchanges.map((exchange) => {
            const asker = contactLabel(exchange.sender ?? '', record);
            const replier = contactLabel(exchange.recipient ?? '', record);
            return (
              <li key={exchange.id} className="contacts-exchange">
                <p className="contacts-exchange-who">{asker} asked</p>
                <p className="contacts-exchange-text">{String(exchange.question ?? '')}</p>
                {exchange.status === 'answered' && (
                  <>
                    <p className="contacts-exchange-who">{replier} replied</p>
                    <p className="contacts-exchange-text">{String(exchange.reply ?? '')}</p>
                  </>
                )}
                <p className="contacts-exchange-status">{exchangeStatusLabel(exchange.status)}</p>
              </li>
            );
          })}
        </ul>
      ) : (
        contact?.status === 'connected' && <p className="settings-note">No exchanges yet.</p>
      )}
    </div>
  );
}
