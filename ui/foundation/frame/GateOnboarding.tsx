import { Onboarding } from '../onboarding/Onboarding';

/** What the start-up gate shows when the first run is due: the four-step set-up. */
export function GateOnboarding({ onComplete }: { onComplete: (slug: string) => void }) {
  return (
    <main data-gate-state="onboarding">
      <Onboarding onComplete={onComplete} />
    </main>
  );
}
