import type { ReactNode } from 'react';
import type { AgentConfigDoc } from '../../../foundation/api/types';
import type { AgentConfigDocHandle } from '../config/useAgentConfigDoc';
import { ErrorLine } from './ErrorLine';

export interface WithConfigDocProps {
  config: AgentConfigDocHandle;
  children: (doc: AgentConfigDoc) => ReactNode;
  /** Puts the load failure into the section's own words; the failure text alone when not given. */
  failure?: (error: string) => string;
}

/** A tab's body once the agent's document is there: its load failure in red, else "Loading…" until then. */
export function WithConfigDoc({ config, children, failure }: WithConfigDocProps) {
  if (config.error) return <ErrorLine>{failure ? failure(config.error) : config.error}</ErrorLine>;
  if (!config.doc) return <p className="settings-note">Loading…</p>;
  return <>{children(config.doc)}</>;
}
