import { useEffect, useState } from 'react';
import { backendIsLocal } from '../../../foundation/client/commands';
import { isDesktopShell } from '../../../foundation/shell/bridge';

export interface BackendIsLocalDeps {
  inShell: () => boolean;
  ask: () => Promise<boolean>;
}

const shellDeps: BackendIsLocalDeps = { inShell: isDesktopShell, ask: backendIsLocal };

/**
 * Whether the background service runs on this computer: false outside the desktop shell; inside
 * it, the shell's answer, taken to be true until it arrives and false when the command fails.
 */
export function useBackendIsLocal(deps: BackendIsLocalDeps = shellDeps): boolean {
  const [inShell] = useState(deps.inShell);
  const [local, setLocal] = useState(true);
  useEffect(() => {
    if (!inShell) return undefined;
    let live = true;
    deps.ask().then(
      (answer) => live && setLocal(answer),
      () => live && setLocal(false),
    );
    return () => {
      live = false;
    };
    // Asked once per mount.
  }, []);
  return inShell && local;
}
