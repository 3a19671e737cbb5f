/** A context limit is decimal digits only, a safe integer, above zero; anything else is refused. */
export function parseContextLimit(text: string): number | null {
  if (!/^[0-9]+$/.test(text)) return null;
  const value = Number(text);
  return Number.isSafeInteger(value) && value > 0 ? value : null;
}
