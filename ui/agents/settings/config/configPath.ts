// Reading and writing members of an agent's configuration document by their key path, and the
// readings the settings views share: flags written as text, numbers written as text.

import type { AgentConfigDoc, Json } from '../../../foundation/api/types';

export type ConfigPath = readonly string[];

function isPlainObject(value: unknown): value is Record<string, Json | undefined> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The value at `path`, or undefined as soon as a step is not a plain object. */
export function getConfigPath(doc: unknown, path: ConfigPath): Json | undefined {
  let value: unknown = doc;
  for (const key of path) {
    if (!isPlainObject(value)) return undefined;
    value = value[key];
  }
  return value as Json | undefined;
}

/**
 * A copy of `doc` with `value` at `path`, making plain objects on the way (anything else on the
 * way is replaced); an undefined value removes the last key. The document given is not changed.
 */
export function setConfigPath(doc: AgentConfigDoc, path: ConfigPath, value: Json | undefined): AgentConfigDoc {
  if (path.length === 0) return doc;
  const write = (holder: unknown, depth: number): Record<string, Json | undefined> => {
    const copy: Record<string, Json | undefined> = isPlainObject(holder) ? { ...holder } : {};
    const key = path[depth];
    if (depth === path.length - 1) {
      if (value === undefined) delete copy[key];
      else copy[key] = value;
    } else {
      copy[key] = write(copy[key], depth + 1) as Json;
    }
    return copy;
  };
  return write(doc, 0) as AgentConfigDoc;
}

/** Dotted paths of the members `before` has and `after` lost; plain objects on both sides are walked. */
export function lostPaths(before: unknown, after: unknown, prefix = ''): string[] {
  if (!isPlainObject(before)) return [];
  const lost: string[] = [];
  for (const key of Object.keys(before)) {
    const path = `${prefix}${key}`;
    if (!isPlainObject(after) || !(key in after) || after[key] === undefined) {
      if (before[key] !== undefined) lost.push(path);
    } else if (isPlainObject(before[key]) && isPlainObject(after[key])) {
      lost.push(...lostPaths(before[key], after[key], `${path}.`));
    }
  }
  return lost;
}

const TRUE_TEXTS = new Set(['true', '1', 'yes', 'on']);

/** true, or one of the texts "true", "1", "yes", "on" in any case; missing gives the default. */
export function readFlag(value: unknown, fallback: boolean): boolean {
  if (value === undefined || value === null) return fallback;
  if (typeof value === 'string') return TRUE_TEXTS.has(value.trim().toLowerCase());
  return value === true;
}

/** A finite number, or a text holding one (blanks around it ignored); anything else gives the default. */
export function readNumber(value: unknown, fallback: number): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : fallback;
  if (typeof value === 'string' && /^\s*-?(\d+\.?\d*|\.\d+)\s*$/.test(value)) return Number(value);
  return fallback;
}

/** A text member, or the default for anything else. */
export function readText(value: unknown, fallback: string): string {
  return typeof value === 'string' ? value : fallback;
}
