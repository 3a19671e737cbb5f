import { Component, type ReactNode } from 'react';
import {
  Area,
  AreaChart,
  Bar,
  BarChart,
  CartesianGrid,
  Cell,
  Line,
  LineChart,
  Pie,
  PieChart,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
} from 'recharts';
import { barChartHeight, readChartSpec, type ChartSpec } from './chartSpec';

const CHART_TOKENS = Array.from({ length: 10 }, (_, i) => `--chart-${i + 1}`);

function themeColors(): string[] {
  const style = getComputedStyle(document.documentElement);
  const colors = CHART_TOKENS.map((name) => style.getPropertyValue(name).trim()).filter(Boolean);
  return colors.length ? colors : ['#5b8cff'];
}

const formatNumber = (value: unknown) =>
  typeof value === 'number' && Math.abs(value) >= 1000 ? value.toLocaleString() : String(value);

function Unrenderable() {
  return (
    <div className="chart-error" role="note">
      <span aria-hidden="true">⚠</span> Chart could not be rendered
    </div>
  );
}

class ChartBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  override state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  override componentDidCatch(error: unknown) {
    console.error('[InlineChart] Render error:', error);
  }
  override render() {
    return this.state.failed ? <Unrenderable /> : this.props.children;
  }
}

const tooltipStyle = {
  background: 'var(--surface-raised)',
  border: '1px solid var(--border-subtle)',
  borderRadius: 10,
  boxShadow: 'var(--shadow-raised)',
  color: 'var(--text-primary)',
};

function Chart({ spec }: { spec: ChartSpec }) {
  const colors = spec.colors ?? themeColors();
  const color = (i: number) => colors[i % colors.length];
  const grid = <CartesianGrid strokeDasharray="3 3" stroke="var(--border-subtle)" />;
  const tooltip = <Tooltip contentStyle={tooltipStyle} formatter={formatNumber} />;
  const axisTick = { fill: 'var(--text-muted)', fontSize: 12 };
  switch (spec.type) {
    case 'bar': {
      const height = barChartHeight(spec.data.length, spec.horizontal);
      const category = spec.horizontal ? (
        <YAxis type="category" dataKey={spec.xKey} width={120} tick={axisTick} />
      ) : (
        <XAxis dataKey={spec.xKey} angle={-30} textAnchor="end" height={60} tick={axisTick} />
      );
      const value = spec.horizontal ? (
        <XAxis type="number" tickFormatter={formatNumber} tick={axisTick} />
      ) : (
        <YAxis tickFormatter={formatNumber} tick={axisTick} />
      );
      return (
        <ResponsiveContainer width="100%" height={height}>
          <BarChart data={spec.data} layout={spec.horizontal ? 'vertical' : 'horizontal'}>
            {grid}
            {category}
            {value}
            {tooltip}
            {spec.keys.map((key, i) => (
              <Bar key={key} dataKey={key} fill={color(i)} radius={[4, 4, 0, 0]} stackId={spec.stacked ? 'stack' : undefined} />
            ))}
          </BarChart>
        </ResponsiveContainer>
      );
    }
    case 'line':
      return (
        <ResponsiveContainer width="100%" height={250}>
          <LineChart data={spec.data}>
            {grid}
            <XAxis dataKey={spec.xKey} tick={axisTick} />
            <YAxis tickFormatter={formatNumber} tick={axisTick} />
            {tooltip}
            {spec.keys.map((key, i) => (
              <Line key={key} type="monotone" dataKey={key} stroke={color(i)} strokeWidth={2} dot={{ r: 3 }} />
            ))}
          </LineChart>
        </ResponsiveContainer>
      );
    case 'area':
      return (
        <ResponsiveContainer width="100%" height={250}>
          <AreaChart data={spec.data}>
            {grid}
            <XAxis dataKey={spec.xKey} tick={axisTick} />
            <YAxis tickFormatter={formatNumber} tick={axisTick} />
            {tooltip}
            {spec.keys.map((key, i) => (
              <Area key={key} type="monotone" dataKey={key} stroke={color(i)} fill={color(i)} fillOpacity={0.15} />
            ))}
          </AreaChart>
        </ResponsiveContainer>
      );
    case 'pie':
      return (
        <ResponsiveContainer width="100%" height={280}>
          <PieChart>
            {tooltip}
            <Pie
              data={spec.data}
              dataKey={spec.yKey}
              nameKey={spec.xKey}
              outerRadius={100}
              innerRadius={50}
              paddingAngle={2}
              label={({ name, percent }: { name?: unknown; percent?: number }) => `${String(name)} ${Math.round((percent ?? 0) * 100)}%`}
            >
              {spec.data.map((_, i) => (
                <Cell key={i} fill={color(i)} />
              ))}
            </Pie>
          </PieChart>
        </ResponsiveContainer>
      );
  }
}

/** A chart drawn from a "chart" block of an agent's reply. */
export default function InlineChart({ spec: value }: { spec: unknown }) {
  const spec = readChartSpec(value);
  if (!spec) return <Unrenderable />;
  return (
    <figure className="inline-chart">
      {spec.title && <figcaption className="inline-chart-title">{spec.title}</figcaption>}
      <ChartBoundary>
        <Chart spec={spec} />
      </ChartBoundary>
    </figure>
  );
}
