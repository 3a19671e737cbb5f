import { useChatStore } from '../../conversations/store/useChatStore';

/** Opens the settings on "Appearance & updates". */
export function openSystemSettings(): void {
  const store = useChatStore.getState();
  store.setSettingsIntent({ tab: 'system' });
  store.setSettingsOpen(true);
}
