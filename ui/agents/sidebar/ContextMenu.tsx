import { useEffect, useRef, type KeyboardEvent, type ReactNode } from 'react';

export interface MenuItem {
  key: string;
  label: ReactNode;
  onSelect: () => void;
  disabled?: boolean;
  /** Tooltip, e.g. why an entry is disabled. */
  title?: string;
  danger?: boolean;
}

export interface ContextMenuProps {
  label: string;
  x: number;
  y: number;
  items: MenuItem[];
  heading?: ReactNode;
  onClose: () => void;
  className?: string;
}

/**
 * A small menu at a point of the window, with a transparent layer behind it that closes it on any
 * click. Arrow keys move between entries; focus starts on the first one.
 */
export function ContextMenu({ label, x, y, items, heading, onClose, className }: ContextMenuProps) {
  const menu = useRef<HTMLDivElement>(null);

  useEffect(() => {
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]:not([aria-disabled])')?.focus();
  }, [items.length]);

  function onKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    const entries = Array.from(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? []);
    const at = entries.indexOf(document.activeElement as HTMLElement);
    let next: number | null = null;
    if (event.key === 'ArrowDown') next = (at + 1) % entries.length;
    else if (event.key === 'ArrowUp') next = (at - 1 + entries.length) % entries.length;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = entries.length - 1;
    else if (event.key === 'Tab') {
      event.preventDefault();
      onClose();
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
        onClick={onClose}
        onContextMenu={(event) => {
          event.preventDefault();
          onClose();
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
            title={item.title}
            onClick={() => {
              if (!item.disabled) item.onSelect();
            }}
          >
            {item.label}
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
