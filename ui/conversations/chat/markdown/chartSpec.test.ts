import { describe, expect, it } from 'vitest';
import { barChartHeight, readChartSpec } from './chartSpec';

describe('chart descriptions', () => {
  it('fills in the defaults', () => {
    expect(readChartSpec({ type: 'line', data: [{ label: 'a', value: 1 }] })).toMatchObject({
      xKey: 'label',
      yKey: 'value',
      keys: ['value'],
      colors: null,
      horizontal: false,
      stacked: false,
    });
    expect(readChartSpec({ type: 'bar', data: [{ m: 'x', y: 2 }], xKey: 'm', yKey: 'y', stacked: true })).toMatchObject({ keys: ['y'], stacked: true });
  });

  it.each([
    ['an unknown type', { type: 'radar', data: [{ value: 1 }] }],
    ['no data', { type: 'bar' }],
    ['empty data', { type: 'pie', data: [] }],
    ['data that is not objects', { type: 'bar', data: [1, 2] }],
    ['not an object at all', [1, 2]],
  ])('refuses %s', (_name, value) => {
    expect(readChartSpec(value)).toBeNull();
  });

  it('gives bars 20 pixels a point (36 lying down) and never less than 250', () => {
    expect(barChartHeight(5, false)).toBe(250);
    expect(barChartHeight(20, false)).toBe(400);
    expect(barChartHeight(10, true)).toBe(360);
  });
});
