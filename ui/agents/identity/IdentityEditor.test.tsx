import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { IdentityEditor, personaPatch, type IdentityValues } from './IdentityEditor';
import { DEFAULT_PERSONA_AXES, isNeutralAxes, matchingPreset, PERSONA_PRESETS } from './personaAxes';

const values: IdentityValues = { name: 'Ada', emoji: '🤖', identity: '' };

describe('persona axes', () => {
  it('recognises neutral axes and presets by all six values', () => {
    expect(isNeutralAxes(DEFAULT_PERSONA_AXES)).toBe(true);
    expect(isNeutralAxes({ ...DEFAULT_PERSONA_AXES, edge: 4 })).toBe(false);
    expect(matchingPreset({ warmth: 1, edge: 2, register: 1, verbosity: 1, deference: 3, drive: 3 })?.id).toBe('cold-precise');
    expect(matchingPreset({ warmth: 1, edge: 2, register: 1, verbosity: 1, deference: 3, drive: 4 })).toBeNull();
    expect(personaPatch({ name: 'x' })).toBeNull();
    expect(personaPatch({ personaAxes: DEFAULT_PERSONA_AXES })).toEqual({ personaAxes: DEFAULT_PERSONA_AXES });
  });
});

describe('IdentityEditor', () => {
  it('reports only the edited field and submits the name on Enter', () => {
    const onChange = vi.fn();
    const onSubmitName = vi.fn();
    render(<IdentityEditor values={values} onChange={onChange} onSubmitName={onSubmitName} slug="ada" />);
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'Ada L' } });
    expect(onChange).toHaveBeenLastCalledWith({ name: 'Ada L' });
    fireEvent.click(screen.getByRole('radio', { name: '🧭' }));
    expect(onChange).toHaveBeenLastCalledWith({ emoji: '🧭' });
    fireEvent.keyDown(screen.getByLabelText('Name'), { key: 'Enter' });
    expect(onSubmitName).toHaveBeenCalledOnce();
    expect(screen.getByText('ada')).toBeInTheDocument();
  });

  it('sets all six axes from a preset and one axis from its slider', () => {
    const onChange = vi.fn();
    render(<IdentityEditor values={values} onChange={onChange} />);
    const header = screen.getByRole('button', { name: /How they behave/ });
    expect(header).toHaveTextContent('Custom blend');
    fireEvent.click(header);
    fireEvent.click(screen.getByRole('button', { name: 'Warm and gentle' }));
    expect(onChange).toHaveBeenLastCalledWith({ personaAxes: PERSONA_PRESETS[2].axes });
    fireEvent.change(screen.getByRole('slider', { name: 'Drive' }), { target: { value: '5' } });
    expect(onChange).toHaveBeenLastCalledWith({ personaAxes: { ...DEFAULT_PERSONA_AXES, drive: 5 } });
  });

  it('hides the personality fields when asked', () => {
    render(<IdentityEditor values={values} onChange={() => {}} showIdentity={false} />);
    expect(screen.queryByLabelText(/Personality/)).toBeNull();
    expect(screen.queryByRole('button', { name: /How they behave/ })).toBeNull();
  });
});
