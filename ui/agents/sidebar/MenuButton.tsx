import type { KeyboardEvent, ReactNode } from 'react';

export interface MenuButtonProps {
  /** The accessible name; it must hold whatever text the button shows. */
  label: string;
  title?: string;
  className: string;
  expanded: boolean;
  /** Opens the menu from this button, with the focus on its first entry, or its last for the Up arrow. */
  onOpen: (button: HTMLElement, focusFirst: 'first' | 'last') => void;
  /** Runs first; a key it handles (default prevented) does not open the menu. */
  onKeyDown?: (event: KeyboardEvent<HTMLButtonElement>) => void;
  children: ReactNode;
}

/** A button that opens a menu: by click, Enter or Space, and by the Down and Up arrows. */
export function MenuButton({ label, title, className, expanded, onOpen, onKeyDown: before, children }: MenuButtonProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    before?.(event);
    if (event.defaultPrevented || (event.key !== 'ArrowDown' && event.key !== 'ArrowUp')) return;
    event.preventDefault();
    onOpen(event.currentTarget, event.key === 'ArrowUp' ? 'last' : 'first');
  };
  return (
    <button
      type="button"
      className={className}
      aria-label={label}
      title={title}
      aria-haspopup="menu"
      aria-expanded={expanded}
      onClick={(event) => onOpen(event.currentTarget, 'first')}
      onKeyDown={onKeyDown}
    >
      {children}
    </button>
  );
}

/** The "⋯" of a row's "More actions" button. */
export function MoreGlyph() {
  return (
    <svg viewBox="0 0 24 24" width="16" height="16" fill="currentColor" aria-hidden="true">
      <circle cx="5.5" cy="12" r="1.8" />
      <circle cx="12" cy="12" r="1.8" />
      <circle cx="18.5" cy="12" r="1.8" />
    </svg>
  );
}
