import { useCallback, useState } from 'react';

/** A form's own copy of its fields, filled once, and a way to change some of them. */
export function useFormFields<T extends object>(initial: () => T) {
  const [fields, setFields] = useState<T>(initial);
  const edit = useCallback((patch: Partial<T>) => setFields((current) => ({ ...current, ...patch })), []);
  return { fields, edit, setFields };
}
