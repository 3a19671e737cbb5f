import { useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { EngineFailedScreen, LoadingScreen, WorkspaceUnreachableScreen } from './GateScreens';
import { GateChat } from './GateChat';
import { GateOnboarding } from './GateOnboarding';
import { createStartupGate, type GateDeps, type GateSnapshot, type StartupGate as Gate } from './startupGate';

export interface StartupGateProps {
  deps: GateDeps;
  /** Makes an agent the active one when onboarding hands it over. */
  setActiveAgent: (slug: string) => void;
}

/** The main page: waits for the service, then opens onboarding or the chat. */
export function StartupGate({ deps, setActiveAgent }: StartupGateProps) {
  const [snapshot, setSnapshot] = useState<GateSnapshot>({ state: 'loading', health: null });
  const gate = useRef<Gate | null>(null);

  // Before the first paint: the first look at the service goes out with the page's first frame.
  useLayoutEffect(() => {
    const current = createStartupGate(deps, setSnapshot);
    gate.current = current;
    current.start();
    return () => current.cancel();
  }, [deps]);

  // The chat page is prepared behind the loading screen (which covers the window) and kept, the
  // same instance, when the gate opens it.
  const chatMounted = snapshot.state === 'loading' || snapshot.state === 'chat';
  return (
    <>
      {gateScreen(snapshot, gate, setActiveAgent)}
      {chatMounted && <GateChat held={snapshot.state !== 'chat'} />}
    </>
  );
}

function gateScreen(
  snapshot: GateSnapshot,
  gate: RefObject<Gate | null>,
  setActiveAgent: (slug: string) => void,
): ReactNode {
  switch (snapshot.state) {
    case 'loading':
      return <LoadingScreen />;
    case 'backend-failed':
      return <EngineFailedScreen health={snapshot.health} onRetry={async () => gate.current?.retryAfterRestart()} />;
    case 'workspace-unreachable':
      return <WorkspaceUnreachableScreen onRetry={() => gate.current?.start()} />;
    case 'onboarding':
      return (
        <GateOnboarding
          onComplete={(slug) => {
            setActiveAgent(slug);
            gate.current?.enterChat();
          }}
        />
      );
    case 'chat':
      return null;
  }
}
