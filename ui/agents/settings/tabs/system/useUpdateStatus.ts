import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../../../foundation/api';
import type { UpdateStatus } from '../../../../foundation/api/types';
import { RETRY_FAILED } from '../../../../foundation/update';

export type UpdatePanelService = Pick<typeof api, 'getQuillmoorUpdate' | 'checkQuillmoorUpdate' | 'retryQuillmoorUpdate' | 'setQuillmoorUpdateCheck'>;

/** While a download runs the panel looks again this often, so its progress and end show. */
export const DOWNLOAD_REFRESH_MS = 2_000;

export const CHECK_SETTING_FAILED = 'Couldn’t change automatic checks. Try again.';

/**
 * The update panel's own copy of the status: read once on mount and replaced by the answers of
 * its actions (only the latest action's answer counts). A failed check makes the panel behave as
 * if there were no status until a check succeeds.
 */
export function useUpdateStatus(service: UpdatePanelService) {
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const [loading, setLoading] = useState(true);
  const [checking, setChecking] = useState(false);
  const [checkFailed, setCheckFailed] = useState(false);
  const [retrying, setRetrying] = useState(false);
  const [retryError, setRetryError] = useState<string | null>(null);
  const [savingCheck, setSavingCheck] = useState(false);
  const [checkSettingError, setCheckSettingError] = useState<string | null>(null);
  const latest = useRef(0);

  /** Runs one request; its answer replaces the status only if no later request started meanwhile. */
  const ask = useCallback(async (request: () => Promise<UpdateStatus | null>): Promise<UpdateStatus | null | 'stale'> => {
    const ticket = ++latest.current;
    const answer = await request().catch(() => null);
    if (ticket !== latest.current) return 'stale';
    if (answer) setStatus(answer);
    return answer;
  }, []);

  useEffect(() => {
    void ask(() => service.getQuillmoorUpdate()).then(() => setLoading(false));
    return () => {
      latest.current += 1;
    };
  }, [ask, service]);

  const downloading = status?.download?.state === 'downloading';
  useEffect(() => {
    if (!downloading) return undefined;
    const timer = window.setTimeout(() => void ask(() => service.getQuillmoorUpdate()), DOWNLOAD_REFRESH_MS);
    return () => window.clearTimeout(timer);
  }, [downloading, status, ask, service]);

  const check = async () => {
    setChecking(true);
    const answer = await ask(() => service.checkQuillmoorUpdate());
    if (answer !== 'stale') setCheckFailed(answer === null);
    setChecking(false);
  };

  /** An action with its own busy flag and failure sentence, shown when the service gives no answer. */
  const runAction = async (setBusy: (busy: boolean) => void, setError: (text: string | null) => void, failure: string, request: () => Promise<UpdateStatus | null>) => {
    setBusy(true);
    setError(null);
    if ((await ask(request)) === null) setError(failure);
    setBusy(false);
  };
  const retry = (version: string) => runAction(setRetrying, setRetryError, RETRY_FAILED, () => service.retryQuillmoorUpdate(version));
  const setAutomatic = (on: boolean) => runAction(setSavingCheck, setCheckSettingError, CHECK_SETTING_FAILED, () => service.setQuillmoorUpdateCheck(on));

  return {
    /** What the panel shows: none after a failed check. */
    status: checkFailed ? null : status,
    loading,
    checking,
    check,
    retrying,
    retryError,
    retry,
    savingCheck,
    checkSettingError,
    setAutomatic,
  };
}
