import './frame.css';

/**
 * What the start-up gate shows when the first-run onboarding is due. The onboarding flow replaces
 * this body; it calls `onComplete` with the slug of the agent to open.
 */
export function GateOnboarding(_props: { onComplete: (slug: string) => void }) {
  return (
    <main className="frame-placeholder" data-gate-state="onboarding">
      <h1>Onboarding</h1>
      <p>The service is running and no agent is ready yet. First-run set-up will appear here.</p>
    </main>
  );
}
