import { describe, expect, it } from 'vitest';
import { agentRecord } from '../../test/agents';
import { AGENT_TABS, INSTALLATION_TABS, resolveTab, shownTabs, type TabEnv } from './catalogue';
import { settingsOpening } from './opening';

const desktop: TabEnv = { devMode: false, hosted: false };
const developer: TabEnv = { devMode: true, hosted: false };
const hosted: TabEnv = { devMode: false, hosted: true };

describe('the settings intent', () => {
  it.each<[string | undefined, TabEnv, string]>([
    ['routines', desktop, 'routines'],
    ['soul', desktop, 'personality'],
    ['connection', desktop, 'providers'],
    ['about', desktop, 'system'],
    ['sections', developer, 'prompt'],
    ['prompt', desktop, 'general'],
    ['sections', desktop, 'general'],
    ['apps', hosted, 'general'],
    ['operator-bot', hosted, 'providers'],
    ['nonsense', desktop, 'providers'],
    ['constructor', desktop, 'providers'],
    [undefined, desktop, 'providers'],
  ])('%s opens %s', (name, env, tab) => {
    expect(resolveTab(name, env)).toBe(tab);
  });

  const roster = [agentRecord('ada'), agentRecord('bruno', { id: 'bruno-id' })];

  it.each([
    [{ tab: 'model', scopeAgentId: 'bruno' }, { tab: 'model', agentId: 'bruno-id' }],
    [{ tab: 'general', scopeAgentId: 'bruno-id' }, { tab: 'general', agentId: 'bruno-id' }],
    [{ tab: 'general', scopeAgentId: 'gone' }, { tab: 'general', agentId: 'ada' }],
    [{ tab: 'providers' }, { tab: 'providers', agentId: 'ada' }],
    [null, { tab: 'routines', agentId: 'ada' }],
  ])('opens %j on %j', (intent, opening) => {
    expect(settingsOpening({ intent, lastTab: 'routines', roster, activeAgentId: 'ada', env: desktop })).toEqual(opening);
  });

  it('shows the tabs of this environment with their words', () => {
    expect(shownTabs(INSTALLATION_TABS, hosted).map((t) => t.label(hosted))).toEqual(['AI providers', 'API keys', 'Appearance & about']);
    expect(shownTabs(AGENT_TABS, developer).map((t) => t.id)).toContain('prompt');
    expect(AGENT_TABS.find((t) => t.id === 'routines')?.description('Ada', desktop)).toBe('What Ada does on its own: regular check-ins and a nightly reflection.');
  });
});
