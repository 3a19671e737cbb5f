// The agent record the interface keeps for each roster entry.

import type { AgentConfigDoc, AgentRow } from '../../foundation/api/types';

export type BusyMode = 'steer' | 'interrupt' | 'queue';
export const DEFAULT_BUSY_MODE: BusyMode = 'steer';

export interface AgentRecord {
  id: string;
  slug: string;
  name: string;
  emoji: string;
  configLoaded: boolean;
  status: string;
  directory: string;
  hidden: boolean;
  mainHumanOnTelegram: boolean;
  busyModeDesktop?: BusyMode;
}

export function readBusyMode(value: unknown): BusyMode {
  return value === 'steer' || value === 'interrupt' || value === 'queue' ? value : DEFAULT_BUSY_MODE;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** "my-helper_bot" reads as "My Helper Bot" until the agent's configuration names it. */
function nameFromSlug(slug: string): string {
  return slug.replace(/[-_]/g, ' ').replace(/(^|\s)(\S)/g, (_m, space: string, first: string) => space + first.toUpperCase());
}

export function agentFromApi(entry: AgentRow, config?: AgentConfigDoc | null): AgentRecord {
  const configName = typeof config?.name === 'string' ? config.name : '';
  const record: AgentRecord = {
    id: entry.slug,
    slug: entry.slug,
    name: configName || nameFromSlug(entry.slug),
    emoji: typeof config?.emoji === 'string' ? config.emoji : '',
    configLoaded: config !== undefined && config !== null,
    status: entry.status,
    directory: entry.directory ?? '',
    hidden: entry.hidden === true,
    mainHumanOnTelegram: false,
  };
  if (config) {
    const human: unknown = config.main_human;
    if (isObject(human)) {
      const id = human.telegram_user_id;
      record.mainHumanOnTelegram = id !== undefined && id !== null && id !== '';
    }
    const busy: unknown = config.busy_mode;
    record.busyModeDesktop = readBusyMode(isObject(busy) ? busy.desktop : undefined);
  }
  return record;
}
