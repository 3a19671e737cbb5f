import { useAgentConfigDoc } from '../../kit';
import type { TabBodyProps } from '../../frame/types';
import { HeartbeatForm } from './HeartbeatForm';
import { LearningReview } from './LearningReview';
import { ReflectionForm } from './ReflectionForm';
import { SchedulesForm } from './SchedulesForm';

/** What the agent does on its own: check-ins, the nightly reflection, its schedules and the learning review. */
export function RoutinesTab({ slug, agentName }: TabBodyProps) {
  const config = useAgentConfigDoc(slug);
  if (config.error) {
    return (
      <p className="settings-error" role="alert">
        {config.error}
      </p>
    );
  }
  if (!config.doc) return <p className="settings-note">Loading…</p>;
  return (
    <div className="settings-stack">
      <HeartbeatForm doc={config.doc} save={config.save} slug={slug} />
      <ReflectionForm doc={config.doc} save={config.save} slug={slug} />
      <SchedulesForm doc={config.doc} save={config.save} slug={slug} />
      <LearningReview slug={slug} save={config.save} />
      <p className="settings-note">Scheduled tasks are set up by asking {agentName} in chat. See Scheduled Tasks in the manual.</p>
    </div>
  );
}
