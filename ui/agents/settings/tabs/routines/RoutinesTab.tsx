import { useAgentConfigDoc, WithConfigDoc } from '../../kit';
import type { TabBodyProps } from '../../frame/types';
import { HeartbeatForm } from './HeartbeatForm';
import { LearningReview } from './LearningReview';
import { ReflectionForm } from './ReflectionForm';
import { SchedulesForm } from './SchedulesForm';

/** What the agent does on its own: check-ins, the nightly reflection, its schedules and the learning review. */
export function RoutinesTab({ slug, agentName }: TabBodyProps) {
  const config = useAgentConfigDoc(slug);
  return (
    <WithConfigDoc config={config}>
      {(doc) => (
        <div className="settings-stack">
          <HeartbeatForm doc={doc} save={config.save} slug={slug} />
          <ReflectionForm doc={doc} save={config.save} slug={slug} />
          <SchedulesForm doc={doc} save={config.save} slug={slug} />
          <LearningReview slug={slug} save={config.save} />
          <p className="settings-note">Scheduled tasks are set up by asking {agentName} in chat. See Scheduled Tasks in the manual.</p>
        </div>
      )}
    </WithConfigDoc>
  );
}
