import { beforeEach, describe, expect, it } from 'vitest';
import { useDeploymentStore } from './deploymentStore';

const initial = useDeploymentStore.getState();
beforeEach(() => useDeploymentStore.setState(initial, true));

describe('useDeploymentStore.update', () => {
  it('replaces only the members that are present and not null', () => {
    const { update } = useDeploymentStore.getState();
    const codex = { available: true, connected: false, auth_state: 'signed_out', reason: null };
    update({ deployment: 'hosted', auth_mode: 'subscription', claude_cloud_login: true, engines: { codex } });
    update({ auth_mode: 'api_key' });
    update({ deployment: null, engines: null, claude_cloud_login: null });

    const state = useDeploymentStore.getState();
    expect(state.deployment).toBe('hosted');
    expect(state.authMode).toBe('api_key');
    expect(state.cloudClaudeLogin).toBe(true);
    expect(state.engines).toEqual({ codex });
  });

  it('takes the members out of a whole diagnostics answer and ignores the rest', () => {
    useDeploymentStore.getState().update({
      auth_mode: 'openrouter',
      auth_state: 'ok',
      claude_auth: { loggedIn: false },
      claude_cloud_login: false,
    } as Parameters<typeof initial.update>[0]);
    const { deployment, authMode, cloudClaudeLogin, engines } = useDeploymentStore.getState();
    expect({ deployment, authMode, cloudClaudeLogin, engines }).toEqual({
      deployment: null,
      authMode: 'openrouter',
      cloudClaudeLogin: false,
      engines: {},
    });
  });

  it('does not notify subscribers when nothing changes', () => {
    useDeploymentStore.getState().update({ auth_mode: 'subscription' });
    let notified = 0;
    const stop = useDeploymentStore.subscribe(() => notified++);
    useDeploymentStore.getState().update({ auth_mode: 'subscription', deployment: null });
    stop();
    expect(notified).toBe(0);
  });
});
