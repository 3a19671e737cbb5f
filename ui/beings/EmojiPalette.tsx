import { useRef, type KeyboardEvent } from 'react';
import { PALETTE, paletteEntryFor } from './data';

export const OFF_PALETTE_NOTE = 'This agent’s emoji isn’t in the forge palette yet. Pick one to forge a new look.';

export interface EmojiPaletteProps {
  value: string;
  onChange: (emoji: string) => void;
  disabled?: boolean;
  offPaletteNote?: boolean;
}

const COLUMNS = 6;

/** The forge palette as a radio group: one button per emoji, arrow keys move between them. */
export function EmojiPalette({ value, onChange, disabled = false, offPaletteNote = false }: EmojiPaletteProps) {
  const selected = paletteEntryFor(value);
  const buttons = useRef<Array<HTMLButtonElement | null>>([]);
  const selectedIndex = selected ? PALETTE.indexOf(selected) : -1;

  function onKeyDown(event: KeyboardEvent<HTMLButtonElement>, index: number) {
    const steps: Record<string, number> = {
      ArrowRight: 1,
      ArrowLeft: -1,
      ArrowDown: COLUMNS,
      ArrowUp: -COLUMNS,
    };
    let next: number | undefined;
    if (event.key in steps) next = (index + steps[event.key] + PALETTE.length) % PALETTE.length;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = PALETTE.length - 1;
    if (next === undefined) return;
    event.preventDefault();
    buttons.current[next]?.focus();
    onChange(PALETTE[next].emoji);
  }

  return (
    <div className="emoji-palette">
      <div role="radiogroup" aria-label="Emoji" className="emoji-palette-grid" style={{ gridTemplateColumns: `repeat(${COLUMNS}, 1fr)` }}>
        {PALETTE.map((entry, index) => {
          const checked = entry === selected;
          // Roving focus: the selected emoji (or the first one) is the group's single tab stop.
          const tabbable = selectedIndex === -1 ? index === 0 : checked;
          return (
            <button
              key={entry.emoji}
              ref={(node) => {
                buttons.current[index] = node;
              }}
              type="button"
              role="radio"
              aria-checked={checked}
              aria-label={entry.emoji}
              tabIndex={tabbable ? 0 : -1}
              disabled={disabled}
              className={checked ? 'emoji-palette-option is-selected' : 'emoji-palette-option'}
              onClick={() => onChange(entry.emoji)}
              onKeyDown={(event) => onKeyDown(event, index)}
            >
              {entry.emoji}
            </button>
          );
        })}
      </div>
      {offPaletteNote && value.trim() !== '' && !selected && <p className="emoji-palette-note">{OFF_PALETTE_NOTE}</p>}
    </div>
  );
}
