// The inline chart's description as the agent writes it in a "chart" block, checked and filled
// with its defaults.

export type ChartType = 'bar' | 'line' | 'area' | 'pie';

export interface ChartSpec {
  type: ChartType;
  data: Record<string, unknown>[];
  title?: string;
  xKey: string;
  yKey: string;
  keys: string[];
  colors: string[] | null;
  horizontal: boolean;
  stacked: boolean;
}

const TYPES = new Set<ChartType>(['bar', 'line', 'area', 'pie']);

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The chart to draw, or null when the description cannot be drawn. */
export function readChartSpec(value: unknown): ChartSpec | null {
  if (!isObject(value)) return null;
  const type = value.type as ChartType;
  if (!TYPES.has(type)) return null;
  if (!Array.isArray(value.data) || value.data.length === 0 || !value.data.every(isObject)) return null;
  const text = (member: unknown, fallback: string) => (typeof member === 'string' && member ? member : fallback);
  const yKey = text(value.yKey, 'value');
  const keys = Array.isArray(value.keys) ? value.keys.filter((k): k is string => typeof k === 'string') : [];
  const colors = Array.isArray(value.colors) ? value.colors.filter((c): c is string => typeof c === 'string') : [];
  return {
    type,
    data: value.data,
    title: typeof value.title === 'string' ? value.title : undefined,
    xKey: text(value.xKey, 'label'),
    yKey,
    keys: keys.length ? keys : [yKey],
    colors: colors.length ? colors : null,
    horizontal: value.horizontal === true,
    stacked: value.stacked === true,
  };
}

/** Bars get 20 pixels a point (36 lying down), never less than 250. */
export function barChartHeight(points: number, horizontal: boolean): number {
  return Math.max(250, points * (horizontal ? 36 : 20));
}
