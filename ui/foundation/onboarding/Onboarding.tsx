import { useEffect, useRef, useState } from 'react';
import { createAndStartAgent as createDefault, createFailureMessage, nameToSlug, type CreateAgentInput, type CreateAgentResult } from '../../agents/creation';
import { IdentityEditor, type IdentityValues } from '../../agents/identity/IdentityEditor';
import { ChatGptAccountPanel, GeminiSubscriptionPanel } from '../../agents/runtime/AccountPanels';
import { OpenRouterAccount } from '../../agents/runtime/OpenRouterAccount';
import { RuntimeSelect, type RuntimeId } from '../../agents/runtime/RuntimeSelect';
import Avatar from '../../beings/Avatar';
import { ForgeAnimation } from '../../beings/ForgeAnimation';
import { primeForgeSound as primeDefault } from '../../beings/forgeSound';
import { api } from '../api';
import { pendingGreetings } from '../connection/helpers';
import { useDeploymentStore } from '../frame/deploymentStore';
import { AnthropicKeyStep, BillingChoice } from './HostedProvider';
import { ClaudeSetup } from './ClaudeSetup';
import { afterProviders, DEFAULT_GEMINI_CONTEXT_LIMIT, firstAgentInput, forwardStep, meetAgent, type MeetState, type Step } from './onboardingRules';
import { useProviderCheck, type ProviderCheckState } from './useProviderCheck';
import '../../agents/identity/identity.css';
import './onboarding.css';

export const NOT_STARTED_NOTE = 'Agent created but couldn’t start — use Start in the sidebar to retry.';
const STEPS: readonly Step[] = [1, 2, 3, 4];

export interface OnboardingProps {
  /** Ends the flow with the agent to open. */
  onComplete: (slug: string) => void;
  createAgent?: (input: CreateAgentInput) => Promise<CreateAgentResult>;
  listAgents?: () => Promise<Array<{ slug: string }>>;
  primeForgeSound?: () => void;
}

/** The first run: welcome, connect a model provider, create the first agent, and meet it. */
export function Onboarding({ onComplete, createAgent = createDefault, listAgents = () => api.listAgents(), primeForgeSound = primeDefault }: OnboardingProps) {
  const [step, setStep] = useState<Step>(1);
  const [engine, setEngine] = useState<RuntimeId>('claude');
  const [contextLimit, setContextLimit] = useState(DEFAULT_GEMINI_CONTEXT_LIMIT);
  const [values, setValues] = useState<IdentityValues>({ name: '', emoji: '🤖', identity: '' });
  const [met, setMet] = useState<MeetState | null>(null);
  const go = (wanted: Step) => setStep((current) => forwardStep(current, wanted));

  return (
    <div className="onboarding">
      <ol className="onboarding-dots" aria-label={`Step ${step} of 4`}>
        {STEPS.map((dot) => (
          <li key={dot} className={`onboarding-dot${dot === step ? ' is-current' : dot < step ? ' is-done' : ''}`} aria-current={dot === step ? 'step' : undefined} />
        ))}
      </ol>
      <div className="onboarding-panel">
        {step === 1 && <Welcome onStart={() => go(2)} />}
        {step === 2 && (
          <ProviderStep
            engine={engine}
            onEngine={setEngine}
            onGeminiLimit={setContextLimit}
            listAgents={listAgents}
            onDone={(next) => ('done' in next ? onComplete(next.done) : go(3))}
          />
        )}
        {step === 3 && (
          <CreateStep
            values={values}
            onValues={setValues}
            input={() => firstAgentInput(values, engine, contextLimit)}
            createAgent={createAgent}
            primeForgeSound={primeForgeSound}
            onCreated={(result) => {
              const meeting = meetAgent(result);
              if (meeting.greet) pendingGreetings.add(meeting.slug);
              setMet({ slug: meeting.slug, notStarted: meeting.notStarted });
              go(4);
            }}
          />
        )}
        {step === 4 && met && <Meet name={values.name.trim()} emoji={values.emoji} met={met} onOpen={() => onComplete(met.slug)} />}
      </div>
    </div>
  );
}

function Welcome({ onStart }: { onStart: () => void }) {
  const hosted = useDeploymentStore((state) => state.deployment === 'hosted');
  const cloudLogin = useDeploymentStore((state) => state.cloudClaudeLogin);
  return (
    <section className="onboarding-step onboarding-welcome" aria-labelledby="onboarding-welcome">
      <div className="onboarding-emoji" aria-hidden="true">
        🤝
      </div>
      <h1 id="onboarding-welcome" className="onboarding-heading">
        Welcome to Quillmoor
      </h1>
      <p className="onboarding-text">
        {!hosted ? (
          <>
            Quillmoor runs AI agents locally on your machine, powered by your <em>Claude or ChatGPT subscription</em>. Your agents, your hardware, your data.
          </>
        ) : cloudLogin ? (
          'Your agents run in your private Quillmoor Cloud workspace, using your own Claude subscription or Anthropic API key.'
        ) : (
          'Your agents run in your Quillmoor Cloud workspace, on your own Anthropic API key.'
        )}
      </p>
      <button type="button" className="button onboarding-primary" onClick={onStart} autoFocus>
        Get Started
      </button>
    </section>
  );
}

interface ProviderStepProps {
  engine: RuntimeId;
  onEngine: (engine: RuntimeId) => void;
  onGeminiLimit: (limit: number) => void;
  listAgents: () => Promise<Array<{ slug: string }>>;
  onDone: (next: { done: string } | { step: 3 }) => void;
}

function ProviderStep({ engine, onEngine, onGeminiLimit, listAgents, onDone }: ProviderStepProps) {
  const state = useProviderCheck();
  const hosted = useDeploymentStore((s) => s.deployment === 'hosted');
  const cloudLogin = useDeploymentStore((s) => s.cloudClaudeLogin);
  const [openrouter, setOpenrouter] = useState(() => useDeploymentStore.getState().authMode === 'openrouter');
  const leaving = useRef(false);

  // Agents may have been made in another window while this step was shown: ask afresh.
  async function proceed() {
    if (leaving.current) return;
    leaving.current = true;
    let agents: ReadonlyArray<{ slug: string }> = state.check?.agents ?? [];
    try {
      agents = await listAgents();
    } catch {
      // The list from the check stands.
    }
    onDone(afterProviders(agents));
  }

  const { check, checking, failed } = state;
  const claudeReady = engine === 'claude' && check?.claudeInstalled === true;
  return (
    <section className="onboarding-step" aria-labelledby="onboarding-provider">
      <h1 id="onboarding-provider" className="onboarding-heading">
        Connect a model provider
      </h1>
      <RuntimeSelect value={engine} onChange={onEngine} />
      <CheckStatus state={state} hosted={hosted} />
      {hosted ? (
        check && !failed && (cloudLogin ? <BillingChoice keyWorks={check.authOk} onAccept={() => void proceed()} /> : <AnthropicKeyStep keyWorks={check.authOk} onAccept={() => void proceed()} />)
      ) : engine === 'codex' ? (
        <ChatGptAccountPanel onReady={() => void proceed()} />
      ) : engine === 'gemini' ? (
        <GeminiSubscriptionPanel
          onReady={(limit) => {
            onGeminiLimit(limit);
            void proceed();
          }}
        />
      ) : (
        <>
          {claudeReady && (
            <div className="onboarding-toggle" role="group" aria-label="How Claude runs">
              <button type="button" className="button button--quiet" aria-pressed={!openrouter} onClick={() => setOpenrouter(false)}>
                Claude subscription
              </button>
              <button type="button" className="button button--quiet" aria-pressed={openrouter} onClick={() => setOpenrouter(true)}>
                OpenRouter
              </button>
            </div>
          )}
          {claudeReady && openrouter ? <OpenRouterAccount setup onReady={() => void proceed()} /> : !checking || check ? <ClaudeSetup state={state} onContinue={() => void proceed()} /> : null}
        </>
      )}
    </section>
  );
}

function CheckStatus({ state, hosted }: { state: ProviderCheckState; hosted: boolean }) {
  if (state.checking) {
    return (
      <p className="onboarding-status" role="status">
        <span className="spinner" aria-hidden="true" />
        {hosted ? ' Checking your workspace…' : ' Checking auth status…'}
      </p>
    );
  }
  if (!state.failed) return null;
  return (
    <div className="error-box onboarding-retry" role="alert">
      <span>{hosted ? 'We can’t reach your workspace right now.' : 'Could not reach the Quillmoor daemon. Make sure tolved is running.'}</span>{' '}
      <button type="button" className="button--link" onClick={() => void state.recheck()}>
        Retry
      </button>
    </div>
  );
}

interface CreateStepProps {
  values: IdentityValues;
  onValues: (values: IdentityValues) => void;
  input: () => CreateAgentInput;
  createAgent: (input: CreateAgentInput) => Promise<CreateAgentResult>;
  primeForgeSound: () => void;
  onCreated: (result: CreateAgentResult) => void;
}

function CreateStep({ values, onValues, input, createAgent, primeForgeSound, onCreated }: CreateStepProps) {
  const [work, setWork] = useState<Promise<CreateAgentResult> | null>(null);
  const [error, setError] = useState('');
  const forgeSlug = useRef('');
  const slug = nameToSlug(values.name);

  // The forge reports a failure itself; this keeps the rejection out of the console.
  useEffect(() => {
    work?.catch(() => {});
  }, [work]);

  function create() {
    if (!slug || work) return;
    primeForgeSound();
    setError('');
    forgeSlug.current = slug;
    const request = input();
    setWork(Promise.resolve().then(() => createAgent(request)));
  }

  return (
    <section className="onboarding-step" aria-labelledby="onboarding-create">
      <h1 id="onboarding-create" className="onboarding-heading">
        Create your first agent
      </h1>
      <p className="onboarding-text">Name and emoji are their identity; the personality seeds their SOUL. You can customise it all further later.</p>
      {work ? (
        <div className="onboarding-forge">
          <ForgeAnimation<CreateAgentResult>
            emoji={values.emoji}
            slug={forgeSlug.current}
            work={work}
            onRevealed={onCreated}
            onCooled={(failure) => {
              setWork(null);
              setError(createFailureMessage(failure, forgeSlug.current));
            }}
          />
        </div>
      ) : (
        <form
          className="onboarding-create"
          onSubmit={(event) => {
            event.preventDefault();
            create();
          }}
        >
          <IdentityEditor values={values} onChange={(change) => onValues({ ...values, ...change })} slug={slug} autoFocusName onSubmitName={create} />
          {error && (
            <div className="error-box" role="alert">
              {error}
            </div>
          )}
          <button type="submit" className="button onboarding-primary" disabled={!slug}>
            Create Agent
          </button>
        </form>
      )}
    </section>
  );
}

function Meet({ name, emoji, met, onOpen }: { name: string; emoji: string; met: MeetState; onOpen: () => void }) {
  const shown = name || met.slug;
  return (
    <section className="onboarding-step onboarding-meet" aria-labelledby="onboarding-meet">
      <Avatar agent={{ slug: met.slug, emoji, configLoaded: true }} size={96} centerOnBody />
      <h1 id="onboarding-meet" className="onboarding-heading">
        {shown} is ready
      </h1>
      <p className="onboarding-text">
        Say hello to <em>{shown}</em> to finish setting them up. They'll introduce themselves and grow into their personality.
      </p>
      {met.notStarted && (
        <div className="warning-box" role="status">
          {NOT_STARTED_NOTE}
        </div>
      )}
      <button type="button" className="button onboarding-primary" onClick={onOpen} autoFocus>
        Open Chat
      </button>
    </section>
  );
}
