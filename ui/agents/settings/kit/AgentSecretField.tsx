import type { ReactNode } from 'react';
import { api } from '../../../foundation/api';
import { errorText } from '../../../foundation/client/errors';
import { setConfigPath } from '../config/configPath';
import { saveOutcome, type SaveOutcome } from '../config/saveOutcome';
import type { AgentConfigDocHandle } from '../config/useAgentConfigDoc';
import { combineOutcomes, replaceNote, secretPlace, type AgentSecretDefinition } from './agentSecrets';
import { SECRET_MASK, SecretInput } from './SecretInput';
import type { StoredSecretKeys } from './useAgentSecretKeys';

export type AgentSecretService = Pick<typeof api, 'setAgentSecret' | 'deleteAgentSecret' | 'getAgentConfig'>;

export interface AgentSecretFieldProps {
  slug: string;
  definition: AgentSecretDefinition;
  label: string;
  hint?: ReactNode;
  /** The agent's document and its save queue, for the older plain-text copy in tolve.yaml. */
  config: Pick<AgentConfigDocHandle, 'doc' | 'save'>;
  storedKeys: StoredSecretKeys;
  /** Told after every save, move or removal, whether it worked or not. */
  onChanged?: () => void;
  /** Told what the change did to the running agent, all its steps taken together. */
  onOutcome?: (outcome: SaveOutcome) => void;
  disabled?: boolean;
  service?: AgentSecretService;
}

/**
 * An agent's own key, kept in the service's secret store and never in tolve.yaml. A key that
 * tolve.yaml still holds (older setups) can be moved into the store or replaced; either way the
 * line leaves tolve.yaml. The key's value is never read back: the field only knows whether one is set.
 */
export function AgentSecretField({
  slug,
  definition,
  label,
  hint,
  config,
  storedKeys,
  onChanged,
  onOutcome,
  disabled = false,
  service = api,
}: AgentSecretFieldProps) {
  const place = secretPlace(config.doc, definition, storedKeys.keys);
  const { noun, path, key } = definition;
  const removeLine = (description: string) => config.save((doc) => setConfigPath(doc, path, undefined), description);

  /** Runs the steps of one change, then refreshes the stored keys and reports what they did. */
  async function change(steps: (outcomes: SaveOutcome[]) => Promise<void>) {
    const outcomes: SaveOutcome[] = [];
    try {
      await steps(outcomes);
    } finally {
      await storedKeys.refresh();
      const combined = combineOutcomes(outcomes);
      if (combined) onOutcome?.(combined);
      onChanged?.();
    }
  }

  /** Stores the value, then takes the line out of tolve.yaml when the file holds one. */
  async function store(outcomes: SaveOutcome[], value: string, fileHoldsKey: boolean, description: string) {
    outcomes.push(saveOutcome(await service.setAgentSecret(slug, key, value)));
    if (!fileHoldsKey) return;
    try {
      outcomes.push(await removeLine(description));
    } catch (failure) {
      throw new Error(`The key is saved, but the old one couldn’t be removed from tolve.yaml and still takes priority: ${errorText(failure)}`);
    }
  }

  const save = (value: string) => change((outcomes) => store(outcomes, value, place.inFile, `Move the ${noun} out of tolve.yaml`));

  const move = () =>
    change(async (outcomes) => {
      const fresh = secretPlace((await service.getAgentConfig(slug)) ?? {}, definition, null);
      if (!fresh.plain) throw new Error(`tolve.yaml has no ${noun} to move any more. Paste the key instead.`);
      await store(outcomes, fresh.fileValue.trim(), true, `Move the ${noun} to the secret store`);
    });

  const remove = () =>
    change(async (outcomes) => {
      if (place.inStore) outcomes.push(saveOutcome(await service.deleteAgentSecret(slug, key)));
      if (place.inFile) outcomes.push(await removeLine(`Remove the ${noun}`));
    });

  return (
    <SecretInput
      label={label}
      noun={noun}
      hint={hint}
      isSet={place.set}
      setText={`${SECRET_MASK} ${place.inFile ? '(set in tolve.yaml)' : '(set)'}`}
      replaceNote={replaceNote(place)}
      onSave={save}
      onMove={place.plain ? move : null}
      onRemove={remove}
      disabled={disabled || (storedKeys.keys === null && !place.inFile)}
    />
  );
}
