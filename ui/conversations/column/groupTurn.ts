// A message a group channel hands the agent holds what was said since its last turn and the message
// it answers, each after a marker line; the read-only view shows the two apart.

export const EARLIER_MARKER = '[Group messages since your last turn]';
export const CURRENT_MARKER = '[Current message — reply to this]';

export interface GroupTurn {
  /** The group's lines since the agent last spoke, oldest first. */
  earlier: string[];
  current: string;
}

/** The two parts of a group turn, or null for a message that does not carry both markers in order. */
export function splitGroupTurn(content: string): GroupTurn | null {
  const earlierAt = content.indexOf(EARLIER_MARKER);
  const currentAt = content.indexOf(CURRENT_MARKER);
  if (earlierAt < 0 || currentAt < earlierAt) return null;
  const earlier = content
    .slice(earlierAt + EARLIER_MARKER.length, currentAt)
    .split('\n')
    .map((line) => line.trim())
    .filter(Boolean);
  return { earlier, current: content.slice(currentAt + CURRENT_MARKER.length).trim() };
}
