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

/** Entries whose name and id contain the search text, any case; the selected one always stays. */
export function searchModels(entries: readonly OpenRouterModel[], search: string, selected: string): OpenRouterModel[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...entries];
  return entries.filter((entry) => entry.id === selected || `${entry.name ?? ''} ${entry.id}`.toLowerCase().includes(needle));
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

/** The note under the picker for the chosen id, or null when the catalogue does not know it. */
export function modelNote(catalogue: readonly OpenRouterModel[], id: string): string | null {
  const entry = catalogueEntry(catalogue, id);
  if (!entry) return null;
  const context = `${(entry.context_length ?? 0).toLocaleString('en-US')} context tokens.`;
  const price = priceText(entry);
  if (entry.id !== id && routingBase(id)) {
    return `${context}${price ? `${price}.` : ''} Price depends on the provider OpenRouter picks.`;
  }
  return `${context}${price ? `${price} (catalog estimate).` : ' Price unavailable.'}`;
}
