import { useId, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { EmojiPalette } from '../../beings/EmojiPalette';
import { DEFAULT_PERSONA_AXES, matchingPreset, PERSONA_AXES, PERSONA_PRESETS, type PersonaAxes } from './personaAxes';
import './identity.css';

export interface IdentityValues {
  name: string;
  emoji: string;
  identity: string;
  personaAxes?: PersonaAxes;
}

export type IdentityChange = Partial<IdentityValues>;

export interface IdentityEditorProps {
  values: IdentityValues;
  /** Receives a change holding only the edited field. */
  onChange: (change: IdentityChange) => void;
  slug?: string;
  autoFocusName?: boolean;
  showIdentity?: boolean;
  onSubmitName?: () => void;
  offPaletteNote?: boolean;
  disabled?: boolean;
}

/** From an editor change, only the persona part, or nothing. */
export function personaPatch(change: IdentityChange): { personaAxes: PersonaAxes } | null {
  return change.personaAxes ? { personaAxes: change.personaAxes } : null;
}

/** Name, emoji, personality seed and the behaviour panel: who an agent is. */
export function IdentityEditor({
  values,
  onChange,
  slug,
  autoFocusName = false,
  showIdentity = true,
  onSubmitName,
  offPaletteNote = false,
  disabled = false,
}: IdentityEditorProps) {
  const nameId = useId();
  const identityId = useId();
  const seed = useRef<HTMLTextAreaElement>(null);

  // The seed grows with its text up to 160 pixels, then scrolls.
  useLayoutEffect(() => {
    const area = seed.current;
    if (!area) return;
    area.style.height = 'auto';
    area.style.height = `${Math.min(area.scrollHeight, 160)}px`;
  }, [values.identity]);

  function onNameKey(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key !== 'Enter' || event.nativeEvent.isComposing || !onSubmitName) return;
    event.preventDefault();
    onSubmitName();
  }

  return (
    <div className="identity-editor">
      <div className="field">
        <label htmlFor={nameId} className="field-label">
          Name
        </label>
        <input
          id={nameId}
          className="field-input"
          placeholder="e.g. My Assistant"
          value={values.name}
          autoFocus={autoFocusName}
          disabled={disabled}
          onChange={(event) => onChange({ name: event.target.value })}
          onKeyDown={onNameKey}
        />
      </div>
      <div className="field">
        <span className="field-label">Emoji</span>
        <EmojiPalette value={values.emoji} onChange={(emoji) => onChange({ emoji })} disabled={disabled} offPaletteNote={offPaletteNote} />
        <p className="field-note">Your agent’s name and emoji are their identity. The forge turns the emoji into their being.</p>
      </div>
      {showIdentity && (
        <>
          <div className="field">
            <label htmlFor={identityId} className="field-label">
              Personality <span className="field-optional">(optional)</span>
            </label>
            <textarea
              id={identityId}
              ref={seed}
              className="field-input identity-seed"
              rows={3}
              placeholder="e.g. A calm, precise research assistant who hates fluff and loves a good citation."
              value={values.identity}
              disabled={disabled}
              onChange={(event) => onChange({ identity: event.target.value })}
            />
            <p className="field-note">
              How they think, talk, and what they care about — the seed of their SOUL.md. You can edit the whole file later in
              Settings → Personality.
            </p>
          </div>
          <BehaviourPanel axes={values.personaAxes ?? DEFAULT_PERSONA_AXES} onChange={(personaAxes) => onChange({ personaAxes })} disabled={disabled} />
        </>
      )}
      {slug !== undefined && slug !== '' && (
        <p className="identity-slug">
          Agent ID: <code>{slug}</code>
        </p>
      )}
    </div>
  );
}

function BehaviourPanel({ axes, onChange, disabled }: { axes: PersonaAxes; onChange: (axes: PersonaAxes) => void; disabled: boolean }) {
  const [open, setOpen] = useState(false);
  const bodyId = useId();
  const preset = matchingPreset(axes);
  return (
    <div className="behaviour-panel">
      <button type="button" className="behaviour-header" aria-expanded={open} aria-controls={bodyId} onClick={() => setOpen(!open)}>
        <svg className="behaviour-chevron" viewBox="0 0 16 16" width="12" height="12" aria-hidden="true">
          <path d="M5 3l5 5-5 5" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" />
        </svg>
        <span className="behaviour-title">How they behave</span>
        <span className="behaviour-preset">{preset ? preset.label : 'Custom blend'}</span>
        <span className="behaviour-optional">optional</span>
      </button>
      {open && (
        <div id={bodyId} className="behaviour-body">
          <div className="behaviour-presets">
            <span className="field-label">Start from a preset</span>
            <div className="behaviour-preset-list">
              {PERSONA_PRESETS.map((entry) => (
                <button
                  key={entry.id}
                  type="button"
                  className="behaviour-preset-button"
                  title={entry.note}
                  aria-pressed={preset?.id === entry.id}
                  disabled={disabled}
                  onClick={() => onChange({ ...entry.axes })}
                >
                  {entry.label}
                </button>
              ))}
            </div>
          </div>
          {PERSONA_AXES.map((axis) => (
            <div key={axis.id} className="behaviour-axis">
              <div className="behaviour-axis-row">
                <span className="behaviour-axis-label">{axis.label}</span>
                <span className="behaviour-axis-end">{axis.low}</span>
                <input
                  type="range"
                  min={1}
                  max={5}
                  step={1}
                  value={axes[axis.id]}
                  aria-label={axis.label}
                  aria-valuetext={`${axes[axis.id]}: ${axis.levels[axes[axis.id]]}`}
                  disabled={disabled}
                  onChange={(event) => onChange({ ...axes, [axis.id]: Number(event.target.value) })}
                />
                <span className="behaviour-axis-end">{axis.high}</span>
              </div>
              <p className="behaviour-level">{axis.levels[axes[axis.id]]}</p>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
