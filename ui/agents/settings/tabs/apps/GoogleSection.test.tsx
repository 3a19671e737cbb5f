import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { AgentConfigDoc, GoogleRecord } from '../../../../foundation/api/types';
import { ApiError } from '../../../../foundation/client/errors';
import type { AgentConfigDocHandle, PollTimers } from '../../kit';
import { GoogleSection, type GoogleService } from './GoogleSection';

/** Poll timers driven by hand: `tick()` runs every poll that is on. */
function manualTimers() {
  const runs = new Set<() => void>();
  const timers: PollTimers = {
    every(run) {
      runs.add(run);
      return () => runs.delete(run);
    },
  };
  return { timers, tick: () => act(() => [...runs].forEach((run) => run())), active: () => runs.size };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

/** The agent's document held in the test; `refuse` makes the next saves fail as the service would. */
function Harness({ start, service, openUrl, timers, refuse }: { start: AgentConfigDoc; service: GoogleService; openUrl: (a: string) => Promise<boolean>; timers: PollTimers; refuse?: string }) {
  const [doc, setDoc] = useState(start);
  const config: AgentConfigDocHandle = {
    doc,
    error: undefined,
    save: async (change) => {
      if (refuse) throw new ApiError(422, JSON.stringify({ detail: refuse }));
      setDoc(change(doc));
      return { reloaded: true, changes: [], restartRequired: false, reloadFailed: false, blockedBy: [] } as never;
    },
  };
  return <GoogleSection slug="ada" config={config} service={service} openUrl={openUrl} timers={timers} />;
}

function fakeService(statuses: Array<GoogleRecord | Error | Promise<GoogleRecord>>): GoogleService & { getGoogleStatus: ReturnType<typeof vi.fn> } {
  const getGoogleStatus = vi.fn(async () => {
    const next = statuses.length > 1 ? statuses.shift() : statuses[0];
    if (next instanceof Error) throw next;
    return next as GoogleRecord;
  });
  return {
    getGoogleStatus,
    connectGoogle: vi.fn(async () => ({ auth_url: 'http://127.0.0.1:9410/oauth/google/authorize?state=s' })),
    finishGoogle: vi.fn(async () => ({ enabled: true, connected: true, account: 'you@example.org' })),
    disconnectGoogle: vi.fn(async () => ({ disconnected: true, still_connected_on: [] })),
  };
}

const ON = { google: { enabled: true } };
const PENDING: GoogleRecord = { enabled: true, app_configured: true, pending: true, connected: false };

describe('the Google section', () => {
  it('looks at the sign-in every two seconds, never twice at once, and says when it ended unfinished', async () => {
    const slow = deferred<GoogleRecord>();
    const service = fakeService([PENDING, slow.promise, { ...PENDING, pending: false }]);
    const clock = manualTimers();
    render(<Harness start={ON} service={service} openUrl={async () => true} timers={clock.timers} />);
    await screen.findByText('Finish signing in in your browser.');
    // The poll's first look starts at once and is still waiting for its answer: later ticks ask nothing.
    const asked = service.getGoogleStatus.mock.calls.length;
    clock.tick();
    clock.tick();
    expect(service.getGoogleStatus).toHaveBeenCalledTimes(asked);
    await act(async () => slow.resolve(PENDING));
    clock.tick();
    await screen.findByText('That sign-in did not finish. Connect again to retry.');
    expect(screen.getByRole('button', { name: 'Connect Google' })).toBeTruthy();
    await waitFor(() => expect(clock.active()).toBe(0));
  });

  it('switches to the not-running view when a look during the sign-in answers 409', async () => {
    const service = fakeService([PENDING, new ApiError(409, '{"detail":"not running"}')]);
    const clock = manualTimers();
    render(<Harness start={ON} service={service} openUrl={async () => true} timers={clock.timers} />);
    await screen.findByText('Start this agent to connect Google.');
    expect(screen.queryByText('Finish signing in in your browser.')).toBeNull();
    // The poll stops in the effect that follows the not-running view's commit.
    await waitFor(() => expect(clock.active()).toBe(0));
  });

  it('shows the link to copy when the browser does not open, and Start over begins a new sign-in', async () => {
    const user = userEvent.setup();
    const service = fakeService([{ enabled: true, app_configured: true, connected: false }, PENDING]);
    render(<Harness start={ON} service={service} openUrl={async () => false} timers={manualTimers().timers} />);
    await user.click(await screen.findByRole('button', { name: 'Connect Google' }));
    const box = (await screen.findByText('Quillmoor couldn’t open your browser. Copy this link into your browser to sign in.')).parentElement as HTMLElement;
    within(box).getByText('http://127.0.0.1:9410/oauth/google/authorize?state=s');
    await user.click(screen.getByRole('button', { name: 'Start over' }));
    await waitFor(() => expect(service.connectGoogle).toHaveBeenCalledTimes(2));
  });

  it('puts a service switch back, with the reason, when the write is refused', async () => {
    const user = userEvent.setup();
    const service = fakeService([{ enabled: true, app_configured: true, connected: true, account: 'you@example.org' }]);
    render(<Harness start={ON} service={service} openUrl={async () => true} timers={manualTimers().timers} refuse="The document is locked." />);
    const drive = await screen.findByRole('switch', { name: 'Drive' });
    expect((drive as HTMLInputElement).checked).toBe(true);
    await user.click(drive);
    await screen.findByText('The document is locked.');
    expect((screen.getByRole('switch', { name: 'Drive' }) as HTMLInputElement).checked).toBe(true);
  });

  it('says what still uses the account after a confirmed disconnect, and says so when nothing was disconnected', async () => {
    const user = userEvent.setup();
    const service = fakeService([{ enabled: true, app_configured: true, connected: true }]);
    service.disconnectGoogle = vi
      .fn()
      .mockResolvedValueOnce({ disconnected: true, still_connected_on: ['Bruno', 'Cleo'] })
      .mockResolvedValueOnce({ disconnected: false, still_connected_on: [] });
    render(<Harness start={ON} service={service} openUrl={async () => true} timers={manualTimers().timers} />);
    await user.click(await screen.findByRole('button', { name: 'Disconnect' }));
    await user.click(screen.getByRole('button', { name: 'Yes, disconnect' }));
    await screen.findByText('These agents still use this Google account: Bruno, Cleo.');
    await user.click(screen.getByRole('button', { name: 'Disconnect' }));
    await user.click(screen.getByRole('button', { name: 'Yes, disconnect' }));
    await screen.findByText('Google could not be disconnected. Try again.');
  });
});
