import { useEffect, useId, useRef, type KeyboardEvent, type ReactNode } from 'react';
import { ErrorLine } from '../../settings/kit/ErrorLine';

export interface HeaderPopoverProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The button's content and tooltip. */
  button: ReactNode;
  title: string;
  /** The button's accessible name; it holds the words the button shows. */
  label: string;
  /** The name of what it opens. */
  panelLabel: string;
  /** "menu" for a list of choices (arrow keys move between them); "dialog" for a small form. */
  kind: 'menu' | 'dialog';
  children: ReactNode;
  /** A failure of the last choice, shown in the panel. */
  error?: string;
  className?: string;
}

/**
 * A chat-header button with a panel under it: a click outside or Escape closes it, and Escape
 * gives the focus back to the button.
 */
export function HeaderPopover({ open, onOpenChange, button, title, label, panelLabel, kind, children, error, className }: HeaderPopoverProps) {
  const root = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const panelId = useId();

  useEffect(() => {
    if (!open) return undefined;
    const onPointer = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) onOpenChange(false);
    };
    document.addEventListener('mousedown', onPointer);
    const find = (selector: string) => panel.current?.querySelector<HTMLElement>(selector);
    const first = kind === 'menu' ? (find('[role^="menuitem"][aria-checked="true"]') ?? find('[role^="menuitem"]')) : find('select, input, button');
    first?.focus();
    return () => document.removeEventListener('mousedown', onPointer);
  }, [open, kind, onOpenChange]);

  function onKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    if (event.key === 'Escape') {
      event.stopPropagation();
      onOpenChange(false);
      trigger.current?.focus();
      return;
    }
    if (kind !== 'menu' || !['ArrowDown', 'ArrowUp', 'Home', 'End'].includes(event.key)) return;
    const items = Array.from(panel.current?.querySelectorAll<HTMLElement>('[role^="menuitem"]') ?? []);
    if (items.length === 0) return;
    event.preventDefault();
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next =
      event.key === 'Home' ? 0 : event.key === 'End' ? items.length - 1 : (at + (event.key === 'ArrowDown' ? 1 : -1) + items.length) % items.length;
    items[next].focus();
  }

  return (
    <div ref={root} className={['header-popover', className ?? ''].filter(Boolean).join(' ')} onKeyDown={onKeyDown}>
      <button
        ref={trigger}
        type="button"
        className="header-button header-popover-button"
        aria-haspopup={kind}
        aria-expanded={open}
        aria-controls={open ? panelId : undefined}
        aria-label={label}
        title={title}
        onClick={() => onOpenChange(!open)}
      >
        {button}
      </button>
      {open && (
        <div ref={panel} id={panelId} className="header-popover-panel" role={kind} aria-label={panelLabel}>
          {children}
          {error && <ErrorLine>{error}</ErrorLine>}
        </div>
      )}
    </div>
  );
}

export interface HeaderMenuItemProps {
  checked: boolean;
  /** Drawn before the label: a check mark, or nothing. */
  mark: boolean;
  /** A word after the label, such as "default". */
  note?: string;
  disabled: boolean;
  onSelect: () => void;
  children: ReactNode;
}

/** One choice of a header menu; the arrow keys reach it, Tab does not. */
export function HeaderMenuItem({ checked, mark, note, disabled, onSelect, children }: HeaderMenuItemProps) {
  return (
    <button type="button" role="menuitemradio" aria-checked={checked} className="header-menu-item" tabIndex={-1} disabled={disabled} onClick={onSelect}>
      <span className="header-menu-check" aria-hidden="true">
        {mark ? '✓' : ''}
      </span>
      {children}
      {note && <span className="header-menu-note">{note}</span>}
    </button>
  );
}

/** The small downward chevron of a header button. */
export function Chevron() {
  return (
    <svg viewBox="0 0 24 24" width="12" height="12" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
      <path d="M6 9l6 6 6-6" />
    </svg>
  );
}
