import { describe, expect, it } from 'vitest';
import { DEFAULT_PERSONA_AXES, isNeutralAxes, matchingPreset, PERSONA_AXES, PERSONA_PRESETS, type PersonaAxes } from './personaAxes';

const axesOf = (values: number[]): PersonaAxes => Object.fromEntries(PERSONA_AXES.map((axis, i) => [axis.id, values[i]])) as PersonaAxes;

describe('the persona axes', () => {
  it.each([
    ['warmth', 'Warmth', 'cold', 'devoted', 'One beat of acknowledgement, then the work.'],
    ['edge', 'Edge', 'gentle', 'cutting', 'Understatement allowed. Humor is sparse and deadpan.'],
    ['register', 'Register', 'formal', 'loose', 'Contractions fine. No slang. Emoji rare and purposeful.'],
    ['verbosity', 'Verbosity', 'terse', 'expansive', 'Answer first, then at most a short paragraph of why.'],
    ['deference', 'Deference', 'insubordinate', 'compliant', 'Disagrees when it matters, then executes.'],
    ['drive', 'Drive', 'relaxed', 'militant', 'Tracks commitments. Mentions a slip once, then lets it go.'],
  ])('%s is "%s" from %s to %s, its middle level: %s', (id, label, low, high, middle) => {
    const axis = PERSONA_AXES.find((entry) => entry.id === id);
    expect(axis).toMatchObject({ label, low, high });
    expect(axis?.levels).toHaveLength(6);
    expect(axis?.levels[0]).toBe('');
    expect(axis?.levels[3]).toBe(middle);
  });

  it('keeps the axes in order', () => {
    expect(PERSONA_AXES.map((axis) => axis.id)).toEqual(['warmth', 'edge', 'register', 'verbosity', 'deference', 'drive']);
  });
});

describe('the persona presets', () => {
  it.each([
    ['warm-cutting', 'Devoted and cutting', [5, 5, 4, 2, 1, 3]],
    ['cold-precise', 'Cold and precise', [1, 2, 1, 1, 3, 3]],
    ['warm-gentle', 'Warm and gentle', [5, 1, 3, 3, 4, 1]],
    ['militant-terse', 'Militant and terse', [2, 4, 3, 1, 2, 5]],
    ['formal-expansive', 'Formal and expansive', [3, 2, 1, 5, 2, 3]],
    ['loose-insubordinate', 'Loose and insubordinate', [3, 5, 5, 2, 1, 2]],
  ])('%s is "%s" with the axes %j and is the preset those values match', (id, label, values) => {
    const preset = PERSONA_PRESETS.find((entry) => entry.id === id);
    expect(preset?.label).toBe(label);
    expect(preset?.axes).toEqual(axesOf(values));
    expect(matchingPreset(axesOf(values))?.id).toBe(id);
    expect(isNeutralAxes(axesOf(values))).toBe(false);
  });

  it.each([
    ['all threes are neutral and match no preset', [3, 3, 3, 3, 3, 3], true, null],
    ['Cold and precise with Edge moved to 3 is a custom blend', [1, 3, 1, 1, 3, 3], false, null],
    ['one step off a preset is a custom blend', [5, 5, 4, 2, 1, 4], false, null],
  ])('%s', (_name, values, neutral, preset) => {
    expect(isNeutralAxes(axesOf(values))).toBe(neutral);
    expect(matchingPreset(axesOf(values))).toBe(preset);
  });

  it('keeps the presets in order and the default at all threes', () => {
    expect(PERSONA_PRESETS.map((preset) => preset.id)).toEqual([
      'warm-cutting',
      'cold-precise',
      'warm-gentle',
      'militant-terse',
      'formal-expansive',
      'loose-insubordinate',
    ]);
    expect(DEFAULT_PERSONA_AXES).toEqual(axesOf([3, 3, 3, 3, 3, 3]));
  });
});
