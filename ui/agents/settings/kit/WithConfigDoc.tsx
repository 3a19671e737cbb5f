import type { ReactNode } from 'react';
import type { AgentConfigDoc } from '../../../foundation/api/types';
import type { AgentConfigDocHandle } from '../config/useAgentConfigDoc';
import { ErrorLine } from './ErrorLine';

/** A tab's body once the agent's document is there: its load failure in red, else "Loading…" until then. */
export function WithConfigDoc({ config, children }: { config: AgentConfigDocHandle; children: (doc: AgentConfigDoc) => ReactNode }) {
  if (config.error) return <ErrorLine>{config.error}</ErrorLine>;
  if (!config.doc) return <p className="settings-note">Loading…</p>;
  return <>{children(config.doc)}</>;
}
