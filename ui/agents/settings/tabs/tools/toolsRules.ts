// The rules of the Tools tab: search key names and order, allowed browser domains, the browser's
// region, login ages and the Obsidian connection.

import type { SecretEntry } from '../../../../foundation/api/types';

// ---- Search keys ------------------------------------------------------------------------------

export const SEARCH_PROVIDERS = [
  { value: 'brave', label: 'Brave' },
  { value: 'exa', label: 'Exa' },
] as const;

export const providerLabel = (provider: string | null | undefined) =>
  SEARCH_PROVIDERS.find((p) => p.value === provider)?.label ?? (provider || '');

/** Why a new search key cannot be saved, or null. */
export function searchKeyProblem(name: string, value: string, order: readonly string[]): string | null {
  const trimmed = name.trim();
  if (!trimmed) return 'Enter a name for the key.';
  if (!/^[A-Za-z0-9_-]+$/.test(trimmed)) return 'The name can use only letters, numbers, underscore, and dash. No spaces or other characters.';
  if (order.includes(trimmed)) return 'This agent already uses a key with that name.';
  if (!value.trim()) return 'Paste the key value.';
  return null;
}

/** The order with the key at `index` swapped with its neighbour above (-1) or below (+1). */
export function moveKey(order: readonly string[], index: number, step: -1 | 1): string[] {
  const other = index + step;
  if (index < 0 || other < 0 || index >= order.length || other >= order.length) return [...order];
  const next = [...order];
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}

/** Shared search keys that are set and not yet in the order. */
export function reusableSearchKeys(shared: readonly SecretEntry[], order: readonly string[]): SecretEntry[] {
  return shared.filter((entry) => entry.kind === 'search_provider' && entry.set && !order.includes(entry.key));
}

// ---- Browser domains -------------------------------------------------------------------------

const LABEL = /^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$/;

/** A domain entry: a dotted host name, optionally with a port, scheme and path allowed around it. */
export function isValidDomain(entry: string): boolean {
  let text = entry.trim().replace(/^https?:\/\//i, '');
  if (text.includes('://')) return false;
  text = text.split(/[/?#]/)[0];
  const match = text.match(/^([^:]+)(?::(\d{1,5}))?$/);
  if (!match) return false;
  const [, host, port] = match;
  if (port !== undefined && (Number(port) < 1 || Number(port) > 65535)) return false;
  if (host.length > 253) return false;
  const labels = host.split('.');
  if (labels.length < 2 || !labels.every((label) => LABEL.test(label))) return false;
  return /^[A-Za-z]{2,}$/.test(labels[labels.length - 1]);
}

/** The site address a domain entry stands for: its scheme (https unless http was typed) and host. */
export function domainOrigin(entry: string): string {
  const text = entry.trim();
  const scheme = /^http:\/\//i.test(text) ? 'http' : 'https';
  const host = text.replace(/^https?:\/\//i, '').split(/[/?#]/)[0].toLowerCase();
  return `${scheme}://${host}`;
}

// ---- Region ------------------------------------------------------------------------------------

export const FALLBACK_ZONES = [
  'America/Mexico_City',
  'America/Monterrey',
  'America/Bogota',
  'America/Lima',
  'America/Santiago',
  'America/Argentina/Buenos_Aires',
  'America/Sao_Paulo',
  'America/New_York',
  'America/Chicago',
  'America/Denver',
  'America/Los_Angeles',
  'Europe/London',
  'Europe/Madrid',
  'Europe/Paris',
  'Europe/Berlin',
  'Asia/Tokyo',
];

/** The zones offered: the platform's (or the fixed list), "UTC" first when missing, the saved zone first when not listed. */
export function regionZones(platform: readonly string[], saved: string | null): string[] {
  const zones = platform.length > 0 ? [...platform] : [...FALLBACK_ZONES];
  if (!zones.includes('UTC')) zones.unshift('UTC');
  if (saved && !zones.includes(saved)) zones.unshift(saved);
  return zones;
}

export interface Geolocation {
  latitude: number;
  longitude: number;
}

export function regionSummary(locale: string | null, timezone: string | null, geolocation: Geolocation | null): string {
  const parts = [locale, timezone, geolocation ? `${geolocation.latitude}, ${geolocation.longitude}` : null].filter(Boolean);
  return parts.length > 0 ? `Region: ${parts.join(' · ')}` : 'Region';
}

/** The location two fields make: null for both empty, a problem, or the coordinates. */
export function locationFromInput(latitude: string, longitude: string): { location: Geolocation | null } | { problem: string } {
  const lat = latitude.trim();
  const lng = longitude.trim();
  if (!lat && !lng) return { location: null };
  if (!lat || !lng) return { problem: 'Enter both latitude and longitude, or clear them.' };
  const a = Number(lat);
  const b = Number(lng);
  if (!Number.isFinite(a) || a < -90 || a > 90) return { problem: 'Latitude must be a number from -90 to 90.' };
  if (!Number.isFinite(b) || b < -180 || b > 180) return { problem: 'Longitude must be a number from -180 to 180.' };
  return { location: { latitude: a, longitude: b } };
}

// ---- Logins ------------------------------------------------------------------------------------

/** "captured just now", "captured 5m ago", … ; the text as it came when it does not parse. */
export function loginAge(capturedAt: string | undefined, now: number): string {
  if (!capturedAt) return 'captured';
  const at = Date.parse(capturedAt);
  if (Number.isNaN(at)) return `captured ${capturedAt}`;
  const minutes = Math.floor(Math.max(0, now - at) / 60000);
  if (minutes < 1) return 'captured just now';
  if (minutes < 60) return `captured ${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `captured ${hours}h ago`;
  return `captured ${Math.floor(hours / 24)}d ago`;
}

// ---- Obsidian ------------------------------------------------------------------------------------

export const OBSIDIAN_HOST = '127.0.0.1';
export const OBSIDIAN_PORT = 27124;

/** The checked connection, or why it cannot be saved. */
export function obsidianConnection(host: string, port: string): { host: string; port: number } | { problem: string } {
  const trimmed = host.trim();
  if (!trimmed) return { problem: 'Host can’t be empty.' };
  const digits = port.trim();
  const value = Number(digits);
  if (!/^\d+$/.test(digits) || value < 1 || value > 65535) return { problem: 'Port must be a whole number between 1 and 65535.' };
  return { host: trimmed, port: value };
}
