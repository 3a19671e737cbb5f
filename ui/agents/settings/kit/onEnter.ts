import type { KeyboardEvent } from 'react';

/** A key handler for a one-line field that runs `run` on Enter instead of submitting a form. */
export function onEnter(run: () => void) {
  return (event: KeyboardEvent<HTMLElement>) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    run();
  };
}
