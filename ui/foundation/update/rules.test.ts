import { describe, expect, it } from 'vitest';
import type { UpdateLastResult, UpdateStatus } from '../api/types';
import {
  bannerView,
  CHECK_FAILED,
  fallbackLine,
  isReadyToInstall,
  lastCheckedText,
  outcomeNotice,
  retryOffered,
  statusLine,
  usableNotesUrl,
} from './rules';
import { readBannerKey, writeBannerKey, DISMISSED_KEY } from './bannerKeys';

const ready: UpdateStatus = { state: 'available', installed: '0.4.32', latest: '0.5.0', installable: true, download: { state: 'ready', version: '0.5.0' } };
const elsewhere: UpdateStatus = { state: 'available', installed: '0.4.32', latest: '0.5.0', installable: false, installable_reason: 'not_replaceable' };
const result = (extra: UpdateLastResult): UpdateLastResult => ({ version: '0.5.0', from_version: '0.4.32', finished_at: '2025-03-01T10:00:00Z', ...extra });
const withResult = (extra: UpdateLastResult, installed = '0.4.32'): UpdateStatus => ({ state: 'up_to_date', installed, latest: '0.5.0', last_result: result(extra) });

describe('ready to install', () => {
  it.each<[string, UpdateStatus | null, boolean]>([
    ['downloaded latest here', ready, true],
    ['not installable here', { ...ready, installable: false }, false],
    ['still downloading', { ...ready, download: { state: 'downloading', version: '0.5.0' } }, false],
    ['an older download', { ...ready, download: { state: 'ready', version: '0.4.40' } }, false],
    ['up to date', { ...ready, state: 'up_to_date' }, false],
    ['no status', null, false],
  ])('%s', (_name, status, expected) => expect(isReadyToInstall(status)).toBe(expected));
});

describe('outcome texts', () => {
  it.each<[string, UpdateStatus, string | null]>([
    ['done', withResult({ state: 'done' }, '0.5.0'), 'Quillmoor updated to 0.5.0.'],
    ['done, since moved on', withResult({ state: 'done' }, '0.5.1'), null],
    ['rolled back, new version did not start', withResult({ state: 'rolled_back', reason: 'boot_failed' }), 'The update to 0.5.0 didn’t work, so Quillmoor went back to 0.4.32. The new version didn’t start properly.'],
    ['rolled back, agents missing', withResult({ state: 'rolled_back', reason: 'agents_missing' }), 'The update to 0.5.0 didn’t work, so Quillmoor went back to 0.4.32. Some agents didn’t start on the new version.'],
    ['rolled back, stale', withResult({ state: 'rolled_back' }, '0.4.40'), null],
    ['rollback failed', withResult({ state: 'rollback_failed' }), 'The update to 0.5.0 didn’t work, and Quillmoor couldn’t go back to the previous version by itself. Install Quillmoor again by hand to fix it.'],
    ['rollback failed, stale: same text', withResult({ state: 'rollback_failed' }, '0.4.40'), 'The update to 0.5.0 didn’t work, and Quillmoor couldn’t go back to the previous version by itself. Install Quillmoor again by hand to fix it.'],
    ['failed, low disk', withResult({ state: 'failed', reason: 'low_disk' }), 'The update to 0.5.0 couldn’t be installed, so nothing changed. There wasn’t enough free disk space.'],
    ['failed, wrong version', withResult({ state: 'failed', reason: 'wrong_version' }), 'The update to 0.5.0 couldn’t be installed, so nothing changed. The new version didn’t start properly.'],
    ['failed, a reason without a sentence', withResult({ state: 'failed', reason: 'internal' }), 'The update to 0.5.0 couldn’t be installed, so nothing changed.'],
    ['failed without from_version is never stale', { installed: '0.9.0', last_result: { version: '0.5.0', state: 'failed' } }, 'The update to 0.5.0 couldn’t be installed, so nothing changed.'],
    ['an unknown state', withResult({ state: 'exploded' }), null],
    ['no version', { installed: '0.4.32', last_result: { state: 'done' } }, null],
  ])('%s', (_name, status, text) => expect(outcomeNotice(status)?.text ?? null).toBe(text));

  it('keys an outcome by version and finish time, an absent time counting as empty', () => {
    expect(outcomeNotice(withResult({ state: 'rolled_back' }))?.key).toBe('0.5.0|2025-03-01T10:00:00Z');
    expect(outcomeNotice({ installed: '0.4.32', last_result: { version: '0.5.0', state: 'failed' } })?.key).toBe('0.5.0|');
  });
});

describe('the banner', () => {
  const none = { dismissed: null, outcomeSeen: null, later: null };
  it.each<[string, Parameters<typeof bannerView>[0], ReturnType<typeof bannerView>]>([
    ['nothing without a status', { ...none, status: null }, { kind: 'none' }],
    ['ready to install', { ...none, status: ready }, { kind: 'ready', version: '0.5.0' }],
    ['ready, but postponed with Later', { ...none, status: ready, later: '0.5.0' }, { kind: 'none' }],
    ['ready, postponed an older version', { ...none, status: ready, later: '0.4.40' }, { kind: 'ready', version: '0.5.0' }],
    ['installable but still downloading: nothing yet', { ...none, status: { ...ready, download: { state: 'downloading', version: '0.5.0' } } }, { kind: 'none' }],
    ['available elsewhere: offered', { ...none, status: elsewhere }, { kind: 'offer', version: '0.5.0' }],
    ['dismissed 0.5.0 stays hidden', { ...none, status: elsewhere, dismissed: '0.5.0' }, { kind: 'none' }],
    ['dismissed 0.5.0, then 0.5.1 comes out', { ...none, status: { ...elsewhere, latest: '0.5.1' }, dismissed: '0.5.0' }, { kind: 'offer', version: '0.5.1' }],
    ['a rolled-back outcome comes first', { ...none, status: { ...elsewhere, last_result: result({ state: 'rolled_back', reason: 'boot_failed' }) } }, { kind: 'outcome', text: 'The update to 0.5.0 didn’t work, so Quillmoor went back to 0.4.32. The new version didn’t start properly.', key: '0.5.0|2025-03-01T10:00:00Z' }],
    ['an outcome already dismissed', { ...none, status: { ...elsewhere, last_result: result({ state: 'rolled_back' }) }, outcomeSeen: '0.5.0|2025-03-01T10:00:00Z' }, { kind: 'offer', version: '0.5.0' }],
    ['another finish time of the same version shows again', { ...none, status: { ...elsewhere, last_result: result({ state: 'rolled_back', finished_at: '2025-03-02T09:00:00Z' }) }, outcomeSeen: '0.5.0|2025-03-01T10:00:00Z' }, { kind: 'outcome', text: 'The update to 0.5.0 didn’t work, so Quillmoor went back to 0.4.32.', key: '0.5.0|2025-03-02T09:00:00Z' }],
    ['a low-disk failure is not the banner’s', { ...none, status: withResult({ state: 'failed', reason: 'low_disk' }) }, { kind: 'none' }],
    ['a helper that did not start is not the banner’s', { ...none, status: withResult({ state: 'failed', reason: 'helper_start_failed' }) }, { kind: 'none' }],
    ['a failure that says why the new version did not start is', { ...none, status: withResult({ state: 'failed', reason: 'boot_error' }) }, { kind: 'outcome', text: 'The update to 0.5.0 couldn’t be installed, so nothing changed. The new version didn’t start properly.', key: '0.5.0|2025-03-01T10:00:00Z' }],
    ['no outcome while an update is ready', { ...none, status: { ...ready, last_result: result({ state: 'rolled_back' }) } }, { kind: 'ready', version: '0.5.0' }],
  ])('%s', (_name, inputs, view) => expect(bannerView(inputs)).toEqual(view));
});

describe('the update panel', () => {
  it.each<[string, UpdateStatus | null, string, boolean]>([
    ['no status', null, CHECK_FAILED, false],
    ['available', { state: 'available', latest: '0.5.0' }, 'Quillmoor 0.5.0 is ready.', true],
    ['available without a version', { state: 'available' }, CHECK_FAILED, false],
    ['up to date', { state: 'up_to_date' }, 'You’re up to date.', false],
    ['ahead', { state: 'ahead', installed: '0.5.2', latest: '0.5.0' }, 'You’re on 0.5.2, newer than the latest release (0.5.0).', false],
    ['not checked yet', { state: 'unknown', reason: 'not_checked_yet' }, 'Not checked yet.', false],
    ['no platform', { state: 'unknown', reason: 'no_platform' }, 'Updates for this computer aren’t published yet.', false],
    ['unknown for another reason', { state: 'unknown', reason: 'feed_down' }, CHECK_FAILED, false],
    ['a record whose state was unreadable', { installed: '0.4.32' }, CHECK_FAILED, false],
  ])('status line: %s', (_name, status, text, highlight) => expect(statusLine(status)).toEqual({ text, highlight }));

  it.each<[string, UpdateStatus, string | null]>([
    ['not replaceable', { installable: false, installable_reason: 'not_replaceable' }, 'Move Quillmoor to your Applications folder to update automatically.'],
    ['external engine', { installable: false, installable_reason: 'external_backend' }, 'Quillmoor’s engine was started outside this app, so the app can’t restart it. Quit Quillmoor completely and open it again to update automatically.'],
    ['downloading', { installable: true, download: { state: 'downloading', version: '0.5.0' } }, 'Downloading Quillmoor 0.5.0…'],
    ['skipped a release', { installable: true, download: { state: 'failed', reason: 'no_rollback_installer' } }, 'This update has to be installed by hand once, because this computer skipped a release. After that, updates install with one click.'],
    ['rolled back: the outcome says it', { installable: true, download: { state: 'failed', reason: 'rolled_back' } }, null],
    ['download failed', { installable: true, download: { state: 'failed', reason: 'network' } }, 'Couldn’t download the update. Quillmoor will try again later.'],
    ['not installable for another reason, downloading', { installable: false, download: { state: 'downloading', version: '0.5.0' } }, null],
    ['nothing downloading', { installable: true }, null],
  ])('fallback: %s', (_name, status, line) => expect(fallbackLine(status)).toBe(line));

  const rolledBack: UpdateStatus = { state: 'available', latest: '0.5.0', check: true, last_result: result({ state: 'rolled_back' }) };
  it.each<[string, UpdateStatus, boolean]>([
    ['rolled back latest with automatic checks', rolledBack, true],
    ['rollback failed too', { ...rolledBack, last_result: result({ state: 'rollback_failed' }) }, true],
    ['already retried', { ...rolledBack, last_result: result({ state: 'rolled_back', retry: true }) }, false],
    ['automatic checks off', { ...rolledBack, check: false }, false],
    ['a newer release since', { ...rolledBack, latest: '0.5.1' }, false],
    ['failed, not rolled back', { ...rolledBack, last_result: result({ state: 'failed' }) }, false],
  ])('retry offer: %s', (_name, status, offered) => expect(retryOffered(status)).toBe(offered));

  it.each<[unknown, string | null]>([
    ['https://quillmoor.example/notes', 'https://quillmoor.example/notes'],
    ['HTTP://quillmoor.example/notes', 'HTTP://quillmoor.example/notes'],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['//quillmoor.example', null],
    [42, null],
  ])('notes address %j', (address, usable) => expect(usableNotesUrl(address)).toBe(usable));

  it.each<[string | undefined, string]>([
    ['2025-03-01T10:00:00Z', 'Last checked: 2025-03-01T10:00:00.000Z'],
    ['yesterday-ish', 'Not checked yet'],
    [undefined, 'Not checked yet'],
  ])('last checked %s', (checkedAt, text) => expect(lastCheckedText(checkedAt, (date) => date.toISOString())).toBe(text));
});

describe('the banner’s stored choices', () => {
  it('reads a storage that throws as nothing stored and drops writes it refuses', () => {
    const broken = () => {
      throw new Error('storage is disabled');
    };
    expect(readBannerKey(broken, DISMISSED_KEY)).toBeNull();
    expect(() => writeBannerKey(broken, DISMISSED_KEY, '0.5.0')).not.toThrow();
    const full = () => ({
      getItem: () => '0.4.40',
      setItem: () => {
        throw new DOMException('quota', 'QuotaExceededError');
      },
    });
    expect(() => writeBannerKey(full, DISMISSED_KEY, '0.5.0')).not.toThrow();
    expect(readBannerKey(full, DISMISSED_KEY)).toBe('0.4.40');
  });
});
