import { useEffect, useRef, type KeyboardEvent, type ReactNode } from 'react';
import { returnFocusTo } from '../dialogs/focus';

export interface MenuItem {
  key: string;
  label: ReactNode;
  onSelect: () => void;
  disabled?: boolean;
  /** Tooltip, e.g. why an entry is disabled. */
  title?: string;
  danger?: boolean;
  /** A key that does the same, shown beside the entry ("Alt+↑") and told to assistive technology ("Alt+ArrowUp"). */
  shortcut?: { shown: string; keys: string };
  /** The entry changes the menu in place (another view of it) instead of closing it. */
  keepsOpen?: boolean;
}

export interface ContextMenuProps {
  label: string;
  x: number;
  y: number;
  items: MenuItem[];
  heading?: ReactNode;
  onClose: () => void;
  className?: string;
  /** The control that opened the menu: focus goes back to it when the menu closes or an entry is chosen. */
  opener?: HTMLElement | null;
  /** Which entry takes the focus on opening; the last one when opened with the Up arrow. */
  focusFirst?: 'first' | 'last';
}

const ENABLED_ENTRY = '[role="menuitem"]:not([aria-disabled])';

/**
 * A small menu at a point of the window, with a transparent layer behind it that closes it on any
 * click. Arrow keys move between entries; focus starts on the first one. However it closes, focus
 * goes back to the opener first, so that a dialog an entry opens hands the focus back there too.
 */
export function ContextMenu({ label, x, y, items, heading, onClose, className, opener, focusFirst = 'first' }: ContextMenuProps) {
  const menu = useRef<HTMLDivElement>(null);

  // On opening, and again when an entry shows another view of the menu.
  const view = items.map((item) => item.key).join('\n');
  useEffect(() => {
    const entries = menu.current?.querySelectorAll<HTMLElement>(ENABLED_ENTRY);
    (focusFirst === 'last' ? entries?.[entries.length - 1] : entries?.[0])?.focus();
  }, [view]);

  const close = () => {
    returnFocusTo(opener);
    onClose();
  };

  function onKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    const entries = Array.from(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? []);
    const at = entries.indexOf(document.activeElement as HTMLElement);
    let next: number | null = null;
    if (event.key === 'ArrowDown') next = (at + 1) % entries.length;
    else if (event.key === 'ArrowUp') next = (at - 1 + entries.length) % entries.length;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = entries.length - 1;
    else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
      return;
    } else if (event.key === 'Tab') {
      // Back on the opener before the key takes effect, so Tab moves on from there.
      close();
      return;
    }
    if (next === null || entries.length === 0) return;
    event.preventDefault();
    entries[next].focus();
  }

  return (
    <>
      <div
        className="sidebar-menu-layer"
        onClick={close}
        onContextMenu={(event) => {
          event.preventDefault();
          close();
        }}
      />
      <div
        ref={menu}
        role="menu"
        aria-label={label}
        className={['sidebar-menu', className ?? ''].filter(Boolean).join(' ')}
        style={{ left: x, top: y }}
        onKeyDown={onKeyDown}
      >
        {heading && <div className="sidebar-menu-heading">{heading}</div>}
        {items.map((item) => (
          <button
            key={item.key}
            type="button"
            role="menuitem"
            className={item.danger ? 'sidebar-menu-item is-danger' : 'sidebar-menu-item'}
            // Disabled entries stay focusable so their tooltip (the reason) can still be read.
            aria-disabled={item.disabled || undefined}
            aria-keyshortcuts={item.shortcut?.keys}
            title={item.title}
            onClick={() => {
              if (item.disabled) return;
              if (!item.keepsOpen) returnFocusTo(opener);
              item.onSelect();
            }}
          >
            {item.label}
            {item.shortcut && (
              <kbd className="sidebar-menu-shortcut" aria-hidden="true">
                {item.shortcut.shown}
              </kbd>
            )}
          </button>
        ))}
      </div>
    </>
  );
}

/** Keeps a menu's corner inside the window. */
export function clampMenu(x: number, y: number, maxRight: number, maxBottom: number): { x: number; y: number } {
  return {
    x: Math.max(0, Math.min(x, window.innerWidth - maxRight)),
    y: Math.max(0, Math.min(y, window.innerHeight - maxBottom)),
  };
}
