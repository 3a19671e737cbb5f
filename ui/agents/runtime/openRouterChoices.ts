// What the OpenRouter model picker lists and says about the chosen model.

import type { OpenRouterModel } from '../../foundation/api/types';
import { catalogueEntry, routingBase } from './modelRules';

export const MIN_TOOLS_CONTEXT = 16384;

export function eligibleModels(catalogue: readonly OpenRouterModel[], toolsOnly: boolean): OpenRouterModel[] {
  return catalogue.filter(
    (entry) =>
      Array.isArray(entry.input_modalities) &&
      entry.input_modalities.includes('text') &&
      (!toolsOnly ||
        (Array.isArray(entry.supported_parameters) && entry.supported_parameters.includes('tools') && (entry.context_length ?? 0) >= MIN_TOOLS_CONTEXT)),
  );
}

function matches(entry: OpenRouterModel, needle: string): boolean {
  return `${entry.name ?? ''} ${entry.id}`.toLowerCase().includes(needle);
}

/** Entries whose name and id contain the search text, any case; the selected one always stays. */
export function searchModels(entries: readonly OpenRouterModel[], search: string, selected: string): OpenRouterModel[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...entries];
  return entries.filter((entry) => entry.id === selected || matches(entry, needle));
}

export interface PickerOption {
  value: string;
  label: string;
}

export interface PickerChoices {
  options: PickerOption[];
  /** How many candidates match the search (the selected one, always listed, only when it matches). */
  matching: number;
}

/**
 * What the picker's select lists, in order: the empty choice, then the selected id when it is not
 * a candidate (marked when it is a routing variant of one), then the candidates the search leaves,
 * in the catalogue's order.
 */
export function pickerChoices(
  candidates: readonly OpenRouterModel[],
  value: string,
  search: string,
  emptyLabel: string,
): PickerChoices {
  const options: PickerOption[] = [{ value: '', label: emptyLabel }];
  if (value && !candidates.some((entry) => entry.id === value)) {
    const base = routingBase(value);
    const variant = base !== null && candidates.some((entry) => entry.id === base);
    options.push({ value, label: variant ? `${value} · routing variant` : value });
  }
  const listed = searchModels(candidates, search, value);
  for (const entry of listed) options.push({ value: entry.id, label: `${entry.name || entry.id} · ${entry.id}` });
  const needle = search.trim().toLowerCase();
  return { options, matching: needle ? listed.filter((entry) => matches(entry, needle)).length : listed.length };
}

function perMillion(price: unknown): number | null {
  const value = typeof price === 'string' ? Number(price) : price;
  return typeof value === 'number' && Number.isFinite(value) ? value * 1_000_000 : null;
}

/** " $3.00 input / $15.00 output per million tokens", or empty when either price is unknown. */
export function priceText(entry: OpenRouterModel): string {
  const input = perMillion(entry.pricing?.prompt);
  const output = perMillion(entry.pricing?.completion);
  if (input === null || output === null) return '';
  return ` $${input.toFixed(2)} input / $${output.toFixed(2)} output per million tokens`;
}

/**
 * The note under the picker for the chosen id: the candidate with that id, or the one its routing
 * variant stands on; null when there is neither.
 */
export function modelNote(candidates: readonly OpenRouterModel[], id: string): string | null {
  const entry = catalogueEntry(candidates, id);
  if (!entry) return null;
  const context = `${(entry.context_length ?? 0).toLocaleString('en-US')} context tokens.`;
  const price = priceText(entry);
  if (entry.id !== id && routingBase(id)) {
    return `${context}${price ? `${price}.` : ''} Price depends on the provider OpenRouter picks.`;
  }
  return `${context}${price ? `${price} (catalog estimate).` : ' Price unavailable.'}`;
}
