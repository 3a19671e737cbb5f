// The one save queue per agent that every settings view shares. A save reads the agent's
// document fresh from the service, applies its change, and writes the result; saves for one agent
// run strictly one after another, so two changes made in quick succession never overwrite each
// other, and whatever the agent changed itself between them survives.

import { api } from '../../../foundation/api';
import type { AgentConfigDoc, AgentReloadAnswer, PutAgentConfigOptions } from '../../../foundation/api/types';
import { lostPaths } from './configPath';
import { saveOutcome, type SaveOutcome } from './saveOutcome';

/** Returns the new document; it must not alter the one it is given. It may throw to refuse. */
export type ConfigChange = (doc: AgentConfigDoc) => AgentConfigDoc;

export interface SaveOptions {
  /** The memory choice that goes with a runtime switch. */
  summaryProviderChoice?: string | null;
}

export interface SavedConfig {
  doc: AgentConfigDoc;
  outcome: SaveOutcome;
}

export type ConfigService = Pick<typeof api, 'getAgentConfig' | 'putAgentConfig'>;

export interface ConfigSaves {
  save(slug: string, change: ConfigChange, description: string, options?: SaveOptions): Promise<SavedConfig>;
  /** Called with the slug after every successful save; returns the function that stops it. */
  onSaved(listener: (slug: string) => void): () => void;
}

export function createConfigSaves(service: ConfigService = api): ConfigSaves {
  const tails = new Map<string, Promise<unknown>>();
  const listeners = new Set<(slug: string) => void>();

  async function write(slug: string, change: ConfigChange, description: string, options: SaveOptions): Promise<SavedConfig> {
    const current = (await service.getAgentConfig(slug)) ?? {};
    const next = change(current);
    const remove = lostPaths(current, next);
    const put: PutAgentConfigOptions = { description };
    if (options.summaryProviderChoice !== undefined) put.summaryProviderChoice = options.summaryProviderChoice;
    if (remove.length > 0) put.remove = remove;
    const answer: AgentReloadAnswer = await service.putAgentConfig(slug, next, put);
    for (const listener of [...listeners]) {
      try {
        listener(slug);
      } catch (failure) {
        console.error('[configSaves] a save listener failed', failure);
      }
    }
    return { doc: next, outcome: saveOutcome(answer) };
  }

  return {
    save(slug, change, description, options = {}) {
      const run = () => write(slug, change, description, options);
      // The next save starts when this one has finished, whether it succeeded or failed.
      const result = (tails.get(slug) ?? Promise.resolve()).then(run, run);
      const tail = result.then(
        () => undefined,
        () => undefined,
      );
      tails.set(slug, tail);
      void tail.then(() => {
        if (tails.get(slug) === tail) tails.delete(slug);
      });
      return result;
    },
    onSaved(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

/** The queue the whole interface shares; it lives as long as the page. */
export const configSaves: ConfigSaves = createConfigSaves();
