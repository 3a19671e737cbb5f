// Lets views scroll or reset when the user starts a turn in a chat.

type TurnStartListener = (chatKey: string) => void;

const listeners = new Set<TurnStartListener>();

export function subscribeTurnStarts(callback: TurnStartListener): () => void {
  listeners.add(callback);
  return () => {
    listeners.delete(callback);
  };
}

export function announceTurnStart(chatKey: string): void {
  for (const listener of [...listeners]) listener(chatKey);
}
