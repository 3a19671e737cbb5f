import { useId } from 'react';
import type { PlanStep, ToolCall } from '../timeline/types';

const STATE_WORDS: Record<PlanStep['status'], string> = {
  completed: 'Done',
  in_progress: 'Working',
  pending: 'Not started',
};

function planOf(call: ToolCall) {
  return call.brief?.plan ?? { steps: [] };
}

export function planProgress(steps: readonly PlanStep[]): { done: number; total: number; percent: number } {
  const done = steps.filter((s) => s.status === 'completed').length;
  const total = steps.length;
  return { done, total, percent: total ? Math.round((done / total) * 100) : 0 };
}

export function PlanCard({ call }: { call: ToolCall }) {
  const plan = planOf(call);
  const { done, total, percent } = planProgress(plan.steps);
  const titleId = useId();
  return (
    <section className="plan-card" aria-labelledby={titleId}>
      <header className="plan-card-head">
        <h2 className="plan-card-title" id={titleId}>
          {plan.title || 'Plan'}
        </h2>
        {total > 0 && (
          <span className="plan-card-count">
            {done} of {total}
          </span>
        )}
      </header>
      {total > 0 && (
        <>
          <div
            className="plan-progress"
            role="progressbar"
            aria-labelledby={titleId}
            aria-valuenow={percent}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuetext={`${done} of ${total} done`}
          >
            <span style={{ width: `${percent}%` }} />
          </div>
          <ol className="plan-steps">
            {plan.steps.map((step, i) => (
              <li key={i} className={`plan-step is-${step.status}`}>
                <span className="plan-step-mark" aria-hidden="true">
                  {step.status === 'completed' ? '✓' : i + 1}
                </span>
                <span className="plan-step-label">{step.label}</span>
                <span className="visually-hidden">, {STATE_WORDS[step.status]}</span>
              </li>
            ))}
          </ol>
        </>
      )}
    </section>
  );
}

export function PlanUpdateLine({ call }: { call: ToolCall }) {
  const { done, total } = planProgress(planOf(call).steps);
  return (
    <p className="plan-update">
      Updated the plan · {done} of {total}
    </p>
  );
}
