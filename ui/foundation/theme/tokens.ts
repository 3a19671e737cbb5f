// The names of the design tokens, for code that lists or checks them (the component gallery, the
// stylesheet's own test). Views use the CSS custom properties (`var(--surface-card)`) directly.
export const PALETTE_TOKENS = [
  'vul-ink', 'vul-coal', 'vul-slate', 'vul-slate-2', 'vul-deep', 'vul-cream', 'vul-peach',
  'vul-peach-hover', 'vul-peach-press', 'vul-blaze', 'vul-blaze-soft', 'vul-blaze-hover', 'vul-core',
  'vul-paper', 'day-paper', 'day-white', 'day-sunken', 'day-stone', 'day-stone-2', 'day-ink',
  'day-ink-2', 'day-ink-3', 'day-orange', 'day-orange-hover', 'day-orange-deep', 'day-ember',
  'day-ember-deep',
] as const;

export const SEMANTIC_TOKENS = [
  'surface-page', 'surface-card', 'surface-raised', 'surface-sunken', 'surface-field', 'surface-muted',
  'surface-inverse', 'surface-chrome', 'bg-hover', 'bg-active', 'bg-selected', 'bg-accent-subtle',
  'scrim', 'text-primary', 'text-secondary', 'text-muted', 'text-inverse', 'text-on-accent',
  'text-accent', 'heading-color', 'chrome-text', 'chrome-muted', 'chrome-active', 'chrome-border',
  'chrome-working-text', 'control-disabled-bg', 'control-disabled-text', 'control-disabled-border',
  'accent', 'accent-hover', 'accent-press', 'accent-muted', 'ring', 'attention-bg', 'attention-text',
  'border-subtle', 'border-default', 'border-strong', 'border-accent', 'success', 'success-bg',
  'success-text', 'warning', 'warning-bg', 'warning-text', 'error', 'error-bg', 'error-text', 'info',
  'text-on-error', 'info-bg', 'info-text', 'dot-neutral', 'agent-working', 'agent-working-text', 'agent-waiting',
  'agent-idle', 'agent-error', 'chat-rail', 'chat-user-bubble', 'chat-user-text', 'chat-agent-label',
  'chat-caret', 'chat-composer', 'chat-composer-focus', 'chat-tool-bg', 'chat-cite-bg',
  'chat-cite-text', 'chat-voice', 'chat-memory', 'draft-bg', 'draft-border', 'draft-label',
  'draft-rule', 'track', 'track-thumb', 'avatar-bg', 'avatar-text', 'avatar-strong-bg',
  'avatar-strong-text', 'glyph-warm', 'glyph-hot', 'glyph-blue', 'shadow-card', 'shadow-raised',
] as const;

export const SHAPE_AND_MOTION_TOKENS = [
  'font-sans', 'font-body', 'font-display', 'font-mono', 'radius-sm', 'radius-md', 'radius-lg',
  'radius-xl', 'radius-pill', 'radius-arch', 'column-max', 'ease-forge', 'duration-fast',
  'duration-medium', 'duration-slow',
] as const;

export type SemanticToken = (typeof SEMANTIC_TOKENS)[number];
