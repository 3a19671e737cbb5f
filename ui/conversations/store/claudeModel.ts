// Reads Claude model names ("claude-sonnet-4-5-20250929", "claude-3-5-haiku",
// "claude-opus-4-1[1m]") into a family and version for labels.

export const CLAUDE_FAMILIES = ['opus', 'sonnet', 'haiku', 'fable', 'mythos'] as const;
export type ClaudeFamily = (typeof CLAUDE_FAMILIES)[number];
export const DEFAULT_CLAUDE_FAMILY: ClaudeFamily = 'sonnet';

export interface ClaudeModel {
  family: ClaudeFamily;
  version: string;
  longContext: boolean;
}

const FAMILY = `(${CLAUDE_FAMILIES.join('|')})`;
const DATE = '(?:-\\d{8})?';
const FAMILY_FIRST = new RegExp(`^claude-${FAMILY}((?:-\\d{1,2})+)${DATE}$`);
const VERSION_FIRST = new RegExp(`^claude-(\\d{1,2})(?:-(\\d{1,2}))?-${FAMILY}${DATE}$`);

function bare(name: string): { text: string; longContext: boolean } {
  const text = name.toLowerCase().trim();
  return { text: text.replace(/\[[^\]]*\]$/, ''), longContext: text.endsWith('[1m]') };
}

export function parseClaudeModel(name: string | null | undefined): ClaudeModel | null {
  if (typeof name !== 'string') return null;
  const { text, longContext } = bare(name);
  let match = FAMILY_FIRST.exec(text);
  if (match) {
    const version = match[2].slice(1).split('-').join('.');
    return { family: match[1] as ClaudeFamily, version, longContext };
  }
  match = VERSION_FIRST.exec(text);
  if (match) {
    const version = match[2] ? `${match[1]}.${match[2]}` : match[1];
    return { family: match[3] as ClaudeFamily, version, longContext };
  }
  return null;
}

function capitalise(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function labelOf(model: ClaudeModel): string {
  return `${capitalise(model.family)} ${model.version}${model.longContext ? ' (1M)' : ''}`;
}

export interface ModelDescription {
  label: string;
  /** The exact model that ran, when known. */
  ran: string | null;
}

/**
 * Labels an agent's chosen model. A family choice ("sonnet", "default") is
 * shown as the newest model of that family the agent has actually run.
 */
export function describeClaudeModel(
  model: string | null | undefined,
  ranModels: readonly string[] = [],
): ModelDescription {
  const parsed = parseClaudeModel(model);
  if (parsed) return { label: labelOf(parsed), ran: model as string };

  let family: ClaudeFamily | undefined;
  const word = typeof model === 'string' ? bare(model).text : '';
  if (!model || word === 'default') family = DEFAULT_CLAUDE_FAMILY;
  else if ((CLAUDE_FAMILIES as readonly string[]).includes(word)) family = word as ClaudeFamily;
  if (!family) return { label: model ?? '', ran: null };

  for (const ran of ranModels) {
    const ranParsed = parseClaudeModel(ran);
    if (ranParsed?.family === family) return { label: labelOf(ranParsed), ran };
  }
  return { label: capitalise(family), ran: null };
}
