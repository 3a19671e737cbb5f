import { useId } from 'react';
import { useChatStore } from '../store/useChatStore';
import { FoldHeader } from './RowParts';
import { recentRunsLabel, routineHint, routineStateWord, routineTooltip, type RoutineEntry, type ZoneClock } from './routines';
import { openSession } from './SessionGroups';

/** The slug the content area reads to show a routine's report rather than a conversation. */
export const ROUTINE_VIEW_PREFIX = 'routine:';

function RoutineRowButton({ entry, agentId, clock, quiet, onChosen }: { entry: RoutineEntry; agentId: string; clock: ZoneClock; quiet: boolean; onChosen: () => void }) {
  const viewSlug = entry.routine ? ROUTINE_VIEW_PREFIX + entry.key : (entry.session?.slug ?? '');
  const selected = useChatStore((s) => s.activeSessionSlug === viewSlug);
  const running = !quiet && !!entry.session?.running;
  const recent = entry.routine?.recent ?? [];
  const state = routineStateWord(entry, clock.now);
  const hint = routineHint(entry.routine, clock);
  return (
    <li className="column-row" data-routine={entry.key}>
      <button
        type="button"
        className="column-row-main"
        aria-current={selected ? 'true' : undefined}
        title={entry.routine ? routineTooltip(entry.routine, clock) : undefined}
        onClick={() => {
          if (entry.routine) {
            const store = useChatStore.getState();
            store.setActiveRoom(null);
            store.setActiveArchivedChat(null);
            store.setActiveSessionSlug(viewSlug);
          } else if (entry.session) {
            void openSession(agentId, entry.session);
          }
          onChosen();
        }}
      >
        <span className="column-row-text">
          <span className={running ? 'column-row-title is-mono pulse' : 'column-row-title is-mono'}>{entry.name}</span>
          {hint && <span className="column-row-sub is-wrap">{hint}</span>}
        </span>
        {recent.length > 0 && (
          <span className="routine-pips" role="img" aria-label={recentRunsLabel(recent)}>
            {recent.map((outcome, i) => (
              <span key={i} className={`routine-pip is-${outcome}`} />
            ))}
          </span>
        )}
        {state.text && <span className={state.alert ? 'column-row-age is-alert' : 'column-row-age'}>{state.text}</span>}
      </button>
    </li>
  );
}

/** Routines and the sessions they ran in, as one foldable list. */
export function RoutinesGroup({ entries, agentId, clock, quiet, onChosen }: { entries: readonly RoutineEntry[]; agentId: string; clock: ZoneClock; quiet: boolean; onChosen: () => void }) {
  const folded = useChatStore((s) => s.sessionGroupFolded.scheduled ?? true);
  const id = useId();
  if (entries.length === 0) return null;
  return (
    <section className="column-section" aria-label="Routines">
      <FoldHeader
        label="Routines"
        count={entries.length}
        folded={folded}
        running={!quiet && entries.some((e) => e.session?.running)}
        controls={id}
        onToggle={() => useChatStore.getState().setSessionGroupFolded('scheduled', !folded)}
      />
      {!folded && (
        <ul className="column-rows" id={id}>
          {entries.map((entry) => (
            <RoutineRowButton key={entry.key} entry={entry} agentId={agentId} clock={clock} quiet={quiet} onChosen={onChosen} />
          ))}
        </ul>
      )}
    </section>
  );
}
