import { useEffect } from 'react';
import { applyAppearance, isAppearance, type Appearance } from './appearance';

/** Where the appearance choice lives: the chat store, which loads its persisted state on demand. */
export interface AppearanceSource {
  hasLoaded(): boolean;
  onLoaded(run: () => void): () => void;
  appearance(): unknown;
  subscribe(run: () => void): () => void;
}

/**
 * Keeps the page and window theme in step with the stored choice. Until the store has loaded, the
 * theme set before first paint stands, so a saved light theme never flashes to the default.
 */
export function followAppearance(
  source: AppearanceSource,
  apply: (choice: Appearance) => () => void = applyAppearance,
): () => void {
  let applied: Appearance | null = null;
  let stopListening = () => {};
  const sync = () => {
    if (!source.hasLoaded()) return;
    const stored = source.appearance();
    const choice = isAppearance(stored) ? stored : 'system';
    if (choice === applied) return;
    stopListening();
    applied = choice;
    stopListening = apply(choice);
  };
  const stopLoaded = source.onLoaded(sync);
  const stopChanges = source.subscribe(sync);
  sync();
  return () => {
    stopLoaded();
    stopChanges();
    stopListening();
  };
}

export function AppearanceApplier({ source }: { source: AppearanceSource }) {
  useEffect(() => followAppearance(source), [source]);
  return null;
}
