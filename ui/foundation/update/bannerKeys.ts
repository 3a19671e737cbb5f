// The banner's two remembered choices. Storage that cannot be read counts as "nothing stored", and
// a write that fails is dropped: the banner then simply shows again on the next page.

export const DISMISSED_KEY = 'quillmoor.updateBanner.dismissed';
export const OUTCOME_SEEN_KEY = 'quillmoor.updateBanner.outcomeSeen';

export type BannerKey = typeof DISMISSED_KEY | typeof OUTCOME_SEEN_KEY;

/** Gives the storage; may throw (storage disabled). */
export type StorageSource = () => Pick<Storage, 'getItem' | 'setItem'>;

export const pageStorage: StorageSource = () => window.localStorage;

export function readBannerKey(storage: StorageSource, key: BannerKey): string | null {
  try {
    return storage().getItem(key);
  } catch {
    return null;
  }
}

export function writeBannerKey(storage: StorageSource, key: BannerKey, value: string): void {
  try {
    storage().setItem(key, value);
  } catch {
    // Ignored on purpose: a choice that cannot be kept only costs the banner showing once more.
  }
}
