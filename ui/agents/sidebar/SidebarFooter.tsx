import { useChatStore } from '../../conversations/store';
import { MenuButton } from './MenuButton';

export interface SidebarFooterProps {
  wide: boolean;
  error: string;
  newMenuOpen: boolean;
  onNew: (button: HTMLElement, focusFirst: 'first' | 'last') => void;
}

/** The sidebar's foot: the error line when set, "New agent or group" and "Settings". */
export function SidebarFooter({ wide, error, newMenuOpen, onNew }: SidebarFooterProps) {
  return (
    <footer className="sidebar-footer">
      {error && (
        <p className="sidebar-error" role="alert">
          {error}
        </p>
      )}
      <MenuButton className="sidebar-footer-button" label="New agent or group" title="New agent or group" expanded={newMenuOpen} onOpen={onNew}>
        <svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
          <path d="M12 5v14M5 12h14" />
        </svg>
        {wide && <span>New agent or group</span>}
      </MenuButton>
      <button
        type="button"
        className="sidebar-footer-button"
        title="Settings"
        aria-label="Settings"
        onClick={() => useChatStore.getState().setSettingsOpen(true)}
      >
        <svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
          <circle cx="12" cy="12" r="3" />
          <path d="M19.4 15a1.7 1.7 0 00.3 1.8l.1.1a2 2 0 11-2.8 2.8l-.1-.1a1.7 1.7 0 00-1.8-.3 1.7 1.7 0 00-1 1.5V21a2 2 0 11-4 0v-.1a1.7 1.7 0 00-1.1-1.5 1.7 1.7 0 00-1.8.3l-.1.1a2 2 0 11-2.8-2.8l.1-.1a1.7 1.7 0 00.3-1.8 1.7 1.7 0 00-1.5-1H3a2 2 0 110-4h.1a1.7 1.7 0 001.5-1.1 1.7 1.7 0 00-.3-1.8l-.1-.1a2 2 0 112.8-2.8l.1.1a1.7 1.7 0 001.8.3H9a1.7 1.7 0 001-1.5V3a2 2 0 114 0v.1a1.7 1.7 0 001 1.5 1.7 1.7 0 001.8-.3l.1-.1a2 2 0 112.8 2.8l-.1.1a1.7 1.7 0 00-.3 1.8V9a1.7 1.7 0 001.5 1H21a2 2 0 110 4h-.1a1.7 1.7 0 00-1.5 1z" />
        </svg>
        {wide && <span>Settings</span>}
      </button>
    </footer>
  );
}
