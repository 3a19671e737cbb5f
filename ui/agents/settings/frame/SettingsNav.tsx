import { useId, useRef, type KeyboardEvent, type MutableRefObject } from 'react';
import Avatar from '../../../beings/Avatar';
import type { AgentRecord } from '../../../conversations/store/agentRecord';
import type { TabEntry, TabEnv, TabId } from '../catalogue';

export interface SettingsNavProps {
  env: TabEnv;
  installationTabs: readonly TabEntry[];
  agentTabs: readonly TabEntry[];
  agent: AgentRecord | null;
  tab: TabId;
  onChoose: (tab: TabId) => void;
  onClose: () => void;
  titleId: string;
  panelId: string;
  tabIdOf: (tab: TabId) => string;
  /** Given the chosen tab (or the drop-down), which takes the focus when the frame opens. */
  focusRef: MutableRefObject<HTMLElement | null>;
}

interface TabListProps {
  tabs: readonly TabEntry[];
  labelledBy: string;
  props: SettingsNavProps;
}

/** One group of tabs: Tab reaches the chosen one (or the first), the arrows move between them. */
function TabList({ tabs, labelledBy, props }: TabListProps) {
  const list = useRef<HTMLDivElement>(null);
  const selectedHere = tabs.some((entry) => entry.id === props.tab);

  function onKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    const buttons = Array.from(list.current?.querySelectorAll<HTMLButtonElement>('[role="tab"]') ?? []);
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    if (at < 0) return;
    const target = {
      ArrowDown: (at + 1) % buttons.length,
      ArrowUp: (at - 1 + buttons.length) % buttons.length,
      Home: 0,
      End: buttons.length - 1,
    }[event.key];
    if (target === undefined) return;
    event.preventDefault();
    buttons[target].focus();
  }

  return (
    <div ref={list} role="tablist" aria-labelledby={labelledBy} aria-orientation="vertical" className="settings-tablist" onKeyDown={onKeyDown}>
      {tabs.map((entry, index) => {
        const selected = entry.id === props.tab;
        return (
          <button
            key={entry.id}
            ref={
              selected
                ? (node) => {
                    props.focusRef.current = node;
                  }
                : undefined
            }
            id={props.tabIdOf(entry.id)}
            type="button"
            role="tab"
            aria-selected={selected}
            aria-controls={selected ? props.panelId : undefined}
            tabIndex={selected || (!selectedHere && index === 0) ? 0 : -1}
            className={`settings-tab${selected ? ' is-selected' : ''}`}
            onClick={() => props.onChoose(entry.id)}
          >
            {entry.label(props.env)}
          </button>
        );
      })}
    </div>
  );
}

/** The left column of a wide window: the title, the two groups of tabs and "Close". */
export function SettingsSideNav(props: SettingsNavProps) {
  const installationHeading = useId();
  const agentHeading = useId();
  return (
    <div className="settings-nav">
      <h2 id={props.titleId} className="settings-title">
        <span aria-hidden="true">⚙️</span> Settings
      </h2>
      <h3 id={installationHeading} className="settings-group-heading">
        Quillmoor
      </h3>
      <TabList tabs={props.installationTabs} labelledBy={installationHeading} props={props} />
      <hr className="settings-divider" />
      <h3 id={agentHeading} className="settings-group-heading">
        {props.agent && <Avatar agent={props.agent} size={14} />}
        <span>{props.agent?.name || 'Agent'}</span>
      </h3>
      <TabList tabs={props.agentTabs} labelledBy={agentHeading} props={props} />
      <div className="settings-nav-footer">
        <button type="button" className="button button--quiet settings-close" onClick={props.onClose}>
          Close
        </button>
      </div>
    </div>
  );
}

/** The top bar of a narrow window: the sections as a drop-down, and "Close". */
export function SettingsTopBar(props: SettingsNavProps) {
  const selectId = useId();
  const groups = [
    { label: 'Quillmoor', tabs: props.installationTabs },
    { label: props.agent?.name || 'Agent', tabs: props.agentTabs },
  ];
  return (
    <div className="settings-topbar">
      <h2 id={props.titleId} className="visually-hidden">
        Settings
      </h2>
      <label htmlFor={selectId} className="visually-hidden">
        Settings section
      </label>
      <select
        ref={(node) => {
          props.focusRef.current = node;
        }}
        id={selectId}
        className="field-input settings-section-select"
        value={props.tab}
        onChange={(event) => props.onChoose(event.target.value as TabId)}
      >
        {groups.map((group) => (
          <optgroup key={group.label} label={group.label}>
            {group.tabs.map((entry) => (
              <option key={entry.id} value={entry.id}>
                {entry.label(props.env)}
              </option>
            ))}
          </optgroup>
        ))}
      </select>
      <button type="button" className="button button--quiet" onClick={props.onClose}>
        Close
      </button>
    </div>
  );
}
