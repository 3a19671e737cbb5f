import type { AppearanceSource } from './AppearanceApplier';

/** What the frame needs of the chat store: a zustand store persisted through the persist middleware. */
export interface PersistedChatStore {
  getState(): { appearance: unknown; setActiveAgent(agentId: string): void };
  subscribe(listener: () => void): () => void;
  persist: {
    rehydrate(): Promise<void> | void;
    hasHydrated(): boolean;
    onFinishHydration(listener: () => void): () => void;
  };
}

export interface ChatStoreLink extends AppearanceSource {
  /** Loads the persisted chat state once per page; later calls do nothing. */
  load(): void;
  setActiveAgent(agentId: string): void;
}

export function linkChatStore(store: PersistedChatStore): ChatStoreLink {
  let asked = false;
  return {
    load() {
      if (asked || store.persist.hasHydrated()) return;
      asked = true;
      void Promise.resolve(store.persist.rehydrate()).catch((error: unknown) => {
        console.warn('[persist] could not load the saved chat state; starting fresh', error);
      });
    },
    hasLoaded: () => store.persist.hasHydrated(),
    onLoaded: (run) => store.persist.onFinishHydration(run),
    appearance: () => store.getState().appearance,
    subscribe: (run) => store.subscribe(run),
    setActiveAgent: (agentId) => store.getState().setActiveAgent(agentId),
  };
}
