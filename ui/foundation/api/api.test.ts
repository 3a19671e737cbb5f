import { beforeEach, describe, expect, it, vi } from 'vitest';
import { api, UnexpectedAnswerError } from './api';
import { ApiError } from '../client/errors';
import type { QuillmoorBridge } from '../shell/bridge';

interface Recorded {
  method: string;
  path: string;
  body: unknown;
  contentType: string | null;
  authorization: string | null;
  cache: RequestCache | undefined;
}

const BASE = 'http://127.0.0.1:9410';
let recorded: Recorded[] = [];
let answer: () => Response = () => Response.json({});

beforeEach(() => {
  recorded = [];
  answer = () => Response.json({});
  window.__QUILLMOOR__ = {
    invoke: async (command: string) => (command === 'tolved_token' ? 'tok-1' : null),
  } as unknown as QuillmoorBridge;
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const headers = new Headers(init.headers);
      let body: unknown;
      if (init.body instanceof FormData) body = Object.fromEntries([...init.body.keys()].map((k) => [k, 'form']));
      else if (typeof init.body === 'string') body = JSON.parse(init.body);
      expect(url.startsWith(BASE)).toBe(true);
      recorded.push({
        method: init.method ?? 'GET',
        path: url.slice(BASE.length),
        body,
        contentType: headers.get('Content-Type'),
        authorization: headers.get('Authorization'),
        cache: init.cache,
      });
      return answer();
    }),
  );
});

/** Lists answer with a list; the answer is chosen before the request goes out. */
function listAnswer<T>(run: () => Promise<T>): Promise<T> {
  answer = () => Response.json([]);
  return run();
}

// [operation, call, method, path and query, JSON body (undefined: no body)]
const cases: Array<[string, () => Promise<unknown>, string, string, unknown]> = [
  ['createAgent', () => api.createAgent({ slug: 'ada', name: 'Ada' }), 'POST', '/agents', { slug: 'ada', name: 'Ada' }],
  ['deleteAgent', () => api.deleteAgent('ada'), 'DELETE', '/agents/ada', { delete_workspace: false, copy_to: null }],
  [
    'deleteAgent with copy',
    () => api.deleteAgent('ada', { deleteWorkspace: true, copyTo: 'C:\\Backup' }),
    'DELETE',
    '/agents/ada',
    { delete_workspace: true, copy_to: 'C:\\Backup' },
  ],
  ['reorderAgents', () => api.reorderAgents(['b', 'a']), 'PATCH', '/agents/order', { order: ['b', 'a'] }],
  ['updateAgentConfig', () => api.updateAgentConfig('ada', { hidden: true }), 'PATCH', '/agents/ada/config', { hidden: true }],
  ['startAgent', () => api.startAgent('ada'), 'POST', '/agents/ada/start', undefined],
  ['stopAgent', () => api.stopAgent('ada'), 'POST', '/agents/ada/stop', undefined],
  ['restartSession default', () => api.restartSession('ada'), 'POST', '/agents/ada/sessions/main/restart', undefined],
  ['restartSession encoded', () => api.restartSession('ada', 'a b/c'), 'POST', '/agents/ada/sessions/a%20b%2Fc/restart', undefined],
  ['putAgentConfig plain', () => api.putAgentConfig('ada', { name: 'A' }), 'PUT', '/agents/ada/config', { name: 'A' }],
  [
    'putAgentConfig wrapped',
    () => api.putAgentConfig('ada', { name: 'A' }, { description: 'Renamed', remove: ['x.y'] }),
    'PUT',
    '/agents/ada/config',
    { config: { name: 'A' }, description: 'Renamed', remove: ['x.y'] },
  ],
  [
    'putAgentConfig empty removal list',
    () => api.putAgentConfig('ada', { name: 'A' }, { remove: [] }),
    'PUT',
    '/agents/ada/config',
    { name: 'A' },
  ],
  [
    'putAgentConfig summary choice',
    () => api.putAgentConfig('ada', { name: 'A' }, { summaryProviderChoice: 'openrouter' }),
    'PUT',
    '/agents/ada/config',
    { config: { name: 'A' }, summary_provider_choice: 'openrouter' },
  ],
  [
    'setPromptSection',
    () => api.setPromptSection('ada', 'tone/voice', true, ''),
    'PUT',
    '/agents/ada/prompt-sections/tone%2Fvoice',
    { enabled: true, content: '' },
  ],
  ['permissionDecisions bare', () => api.permissionDecisions('ada'), 'GET', '/agents/ada/permission-decisions', undefined],
  [
    'permissionDecisions paged',
    () => api.permissionDecisions('ada', { limit: 50, cursor: 'c&1' }),
    'GET',
    '/agents/ada/permission-decisions?limit=50&cursor=c%261',
    undefined,
  ],
  ['cancelTurn bare', () => api.cancelTurn('ada'), 'POST', '/agents/ada/cancel-turn', undefined],
  [
    'cancelTurn known',
    () => api.cancelTurn('ada', { turnId: 't1', sessionSlug: 'desk-0123456789ab' }),
    'POST',
    '/agents/ada/cancel-turn',
    { turn_id: 't1', session_slug: 'desk-0123456789ab' },
  ],
  [
    'steerTurn interrupt',
    () => api.steerTurn('ada', { steerId: 's1', message: 'hi', sessionSlug: 'main', interrupt: true }),
    'POST',
    '/agents/ada/steer',
    { steer_id: 's1', message: 'hi', session_slug: 'main', mode: 'interrupt' },
  ],
  [
    'steerTurn queued',
    () => api.steerTurn('ada', { steerId: 's1', message: 'hi', sessionSlug: 'main' }),
    'POST',
    '/agents/ada/steer',
    { steer_id: 's1', message: 'hi', session_slug: 'main' },
  ],
  [
    'getLatestTurn defaults',
    () => api.getLatestTurn('ada', { turnId: '', conversationId: 'c1' }),
    'GET',
    '/agents/ada/turns/latest?conversation_id=c1&session_slug=main&channel=desktop',
    undefined,
  ],
  ['getUsage', () => api.getUsage('ada', { tz: 'Europe/Paris' }), 'GET', '/agents/ada/usage?tz=Europe%2FParis', undefined],
  [
    'decidePermission',
    () => api.decidePermission('ada', 'toolu_01/x', 'allow', 'session'),
    'POST',
    '/agents/ada/permissions/toolu_01%2Fx',
    { decision: 'allow', scope: 'session' },
  ],
  ['markSessionViewed', () => api.markSessionViewed('ada', 'telegram:42'), 'PUT', '/agents/ada/sessions/telegram%3A42/viewed', undefined],
  ['renameChat', () => api.renameChat('ada', 'c#1', 'Plans'), 'PUT', '/agents/ada/chats/c%231/title', { title: 'Plans' }],
  ['archiveChat', () => api.archiveChat('ada', 'c1', false), 'PUT', '/agents/ada/chats/c1/archived', { archived: false }],
  ['deleteChat', () => api.deleteChat('ada', 'c1'), 'DELETE', '/agents/ada/chats/c1', undefined],
  ['getHistory bare', () => listAnswer(() => api.getHistory('ada', 'conv 1')), 'GET', '/agents/ada/lcm/conversations/conv%201/messages', undefined],
  [
    'getHistory latest',
    () => listAnswer(() => api.getHistory('ada', 'c1', { latest: true, limit: 100, includeTools: true })),
    'GET',
    '/agents/ada/lcm/conversations/c1/messages?latest=true&limit=100&include_tools=true',
    undefined,
  ],
  [
    'getHistory page',
    () => listAnswer(() => api.getHistory('ada', 'c1', { beforeSeq: 40, afterSeq: 0 })),
    'GET',
    '/agents/ada/lcm/conversations/c1/messages?after_seq=0&before_seq=40',
    undefined,
  ],
  ['decideTurnedAway', () => api.decideTurnedAway('ada', 'wa:1', 'allow'), 'POST', '/agents/ada/turned-away/decide', { key: 'wa:1', action: 'allow' }],
  ['getRoutine own', () => api.getRoutine('ada', 'daily digest'), 'GET', '/agents/ada/routines/daily%20digest', undefined],
  ['getRoutine agent-made', () => api.getRoutine('ada', 'nudge', true), 'GET', '/agents/ada/routines/nudge?source=agent', undefined],
  ['triggerCron', () => api.triggerCron('ada', 'heart/beat'), 'POST', '/agents/ada/cron/heart%2Fbeat/run', undefined],
  ['getConversation', () => api.getConversation('room:1'), 'GET', '/conversations/room%3A1', undefined],
  ['terminateConversation', () => api.terminateConversation('r1'), 'POST', '/conversations/r1/terminate', { reason: 'closed from the desktop' }],
  ['stopRoomTurns', () => api.stopRoomTurns('r1'), 'POST', '/conversations/r1/stop-turns', undefined],
  ['postRoomMessage', () => api.postRoomMessage('r1', 'hello'), 'POST', '/conversations/r1/messages', { text: 'hello' }],
  ['createGroup', () => api.createGroup('Team', ['a', 'b']), 'POST', '/groups', { name: 'Team', members: ['a', 'b'] }],
  ['updateGroup', () => api.updateGroup('g 1', { name: 'X' }), 'PATCH', '/groups/g%201', { name: 'X' }],
  ['deleteGroup', () => api.deleteGroup('g1'), 'DELETE', '/groups/g1', undefined],
  ['registerRemoteCard', () => api.registerRemoteCard('ada'), 'POST', '/agents/ada/remote-contacts/card', undefined],
  ['saveRemoteContext', () => api.saveRemoteContext('ada', 'ctx'), 'POST', '/agents/ada/remote-contacts/context', { context: 'ctx' }],
  ['requestRemoteContact', () => api.requestRemoteContact('ada', '123456789012'), 'POST', '/agents/ada/remote-contacts/123456789012/request', undefined],
  ['removeRemoteContact', () => api.removeRemoteContact('ada', '123456789012'), 'DELETE', '/agents/ada/remote-contacts/123456789012', undefined],
  [
    'askRemoteContact',
    () => api.askRemoteContact('ada', '123456789012', 'When?', 'ab'.repeat(16)),
    'POST',
    '/agents/ada/remote-contacts/123456789012/ask',
    { question: 'When?', id: 'ab'.repeat(16) },
  ],
  ['listSkills', () => api.listSkills('ada'), 'GET', '/skills?agent=ada', undefined],
  ['toggleSkill', () => api.toggleSkill('ada', 'core', 'pdf', true), 'PUT', '/agents/ada/skills', { bundle: 'core', name: 'pdf', active: true }],
  [
    'getOwnSkillBody',
    () => api.getOwnSkillBody('ada', 'notes', { n: 3, file: 'ref/a.md' }),
    'GET',
    '/agents/ada/skills/own/notes/body?n=3&file=ref%2Fa.md',
    undefined,
  ],
  ['restoreOwnSkill', () => api.restoreOwnSkill('ada', 'notes', 2), 'POST', '/agents/ada/skills/own/notes/restore', { n: 2 }],
  ['archiveOwnSkill', () => api.archiveOwnSkill('ada', 'notes'), 'POST', '/agents/ada/skills/own/notes/archive', {}],
  ['unarchiveOwnSkill', () => api.unarchiveOwnSkill('ada', 'notes'), 'POST', '/agents/ada/skills/own/notes/unarchive', undefined],
  ['markOwnSkillMine', () => api.markOwnSkillMine('ada', 'notes'), 'POST', '/agents/ada/skills/own/notes/mark-mine', undefined],
  ['approveOwnSkill', () => api.approveOwnSkill('ada', 'notes', 'p1'), 'POST', '/agents/ada/skills/own/notes/approve', { proposal_id: 'p1' }],
  ['setSecret', () => api.setSecret('STRIPE_KEY', 'v'), 'PUT', '/secrets/STRIPE_KEY', { value: 'v' }],
  ['setSecret with provider', () => api.setSecret('BRAVE', 'v', 'brave'), 'PUT', '/secrets/BRAVE', { value: 'v', provider: 'brave' }],
  ['deleteSecret', () => api.deleteSecret('a b'), 'DELETE', '/secrets/a%20b', undefined],
  ['setAgentSecret', () => api.setAgentSecret('ada', 'K', 'v'), 'PUT', '/agents/ada/secrets/K', { value: 'v' }],
  ['setOperatorBot', () => api.setOperatorBot([1, 2]), 'PUT', '/operator-bot', { user_ids: [1, 2] }],
  ['testOperatorBot', () => api.testOperatorBot(), 'POST', '/operator-bot/test', undefined],
  ['relinkWhatsAppSidecar', () => api.relinkWhatsAppSidecar('ada'), 'POST', '/agents/ada/whatsapp/sidecar/relink', undefined],
  ['provisionBrowser', () => api.provisionBrowser('ada', false), 'POST', '/agents/ada/browser/provision', { force: false }],
  ['startBrowserCapture', () => api.startBrowserCapture('ada', 'https://x.org'), 'POST', '/agents/ada/browser/capture', { origin: 'https://x.org' }],
  ['finishGoogle', () => api.finishGoogle('ada', 'http://localhost/cb?code=1'), 'POST', '/agents/ada/google/finish', { redirect_url: 'http://localhost/cb?code=1' }],
  ['disconnectGoogle', () => api.disconnectGoogle('ada'), 'DELETE', '/agents/ada/google', undefined],
  ['connectTeams', () => api.connectTeams('ada', 'ten', 'cli'), 'POST', '/agents/ada/teams/connect', { tenant_id: 'ten', client_id: 'cli' }],
  ['getOpenRouterModels default', () => api.getOpenRouterModels(), 'GET', '/openrouter/models?refresh=false', undefined],
  ['getOpenRouterModels refresh', () => api.getOpenRouterModels(true), 'GET', '/openrouter/models?refresh=true', undefined],
  [
    'selectOpenRouter',
    () => api.selectOpenRouter({ model: 'm', summary_model: null, fast_model: 'f', subagent_model: null }),
    'POST',
    '/openrouter/select',
    { model: 'm', summary_model: null, fast_model: 'f', subagent_model: null },
  ],
  ['submitCloudClaudeCode', () => api.submitCloudClaudeCode('a/1', 'code'), 'POST', '/claude/cloud/login/a%2F1/code', { code: 'code' }],
  ['cancelCloudClaudeLogin', () => api.cancelCloudClaudeLogin('a1'), 'DELETE', '/claude/cloud/login/a1', undefined],
  ['selectCloudBilling', () => api.selectCloudBilling('api_key'), 'POST', '/claude/cloud/select', { mode: 'api_key' }],
  [
    'selectCloudBilling adopting',
    () => api.selectCloudBilling('subscription', 'att'),
    'POST',
    '/claude/cloud/select',
    { mode: 'subscription', attempt_id: 'att' },
  ],
  ['claudeLogout', () => api.claudeLogout(), 'POST', '/claude/logout', undefined],
  ['adoptCodexLogin', () => api.adoptCodexLogin('x'), 'POST', '/system/codex/login/x/adopt', undefined],
  ['cancelGeminiLogin', () => api.cancelGeminiLogin('g'), 'DELETE', '/system/gemini/login/g', undefined],
  ['verifyAuth', () => api.verifyAuth(), 'POST', '/system/auth/verify', undefined],
  ['checkQuillmoorUpdate', () => api.checkQuillmoorUpdate(), 'POST', '/system/update/check', undefined],
  ['retryQuillmoorUpdate', () => api.retryQuillmoorUpdate('1.2.3'), 'POST', '/system/update/retry', { version: '1.2.3' }],
  ['setQuillmoorUpdateCheck', () => api.setQuillmoorUpdateCheck(false), 'PUT', '/system/update/settings', { check: false }],
  ['prepareQuillmoorUpdate', () => api.prepareQuillmoorUpdate('1.2.3', true), 'POST', '/system/update/prepare', { version: '1.2.3', anyway: true }],
  ['cancelQuillmoorUpdateJob', () => api.cancelQuillmoorUpdateJob(), 'DELETE', '/system/update/job', undefined],
];

describe('request shapes', () => {
  it.each(cases)('%s', async (_name, run, method, path, body) => {
    await run();
    expect(recorded).toHaveLength(1);
    const [request] = recorded;
    expect({ method: request.method, path: request.path, body: request.body }).toEqual({ method, path, body });
    expect(request.contentType).toBe(body === undefined ? null : 'application/json');
    expect(request.authorization).toBe('Bearer tok-1');
  });

  it('asks about the first 20 pull requests only, each as its own parameter', async () => {
    const refs = Array.from({ length: 25 }, (_, i) => `https://github.com/o/r/pull/${i + 1}`);
    await api.getChatPullRequests('ada', 'desk-0123456789ab', refs);
    const url = new URL(BASE + recorded[0].path);
    expect(url.pathname).toBe('/agents/ada/sessions/desk-0123456789ab/pull-requests');
    expect(url.searchParams.getAll('live')).toEqual(refs.slice(0, 20));
  });

  it('uploads to the inbox as a multipart form without a JSON content type', async () => {
    answer = () => Response.json({ filename: 'report (1).pdf' });
    const file = new File(['%PDF'], 'report.pdf', { type: 'application/pdf' });
    expect(await api.uploadToInbox('ada', file, 'desk-0123456789ab')).toEqual({ filename: 'report (1).pdf' });
    expect(recorded[0]).toMatchObject({ method: 'POST', path: '/agents/ada/inbox', body: { file: 'form', session: 'form' } });
    expect(recorded[0].contentType).toBeNull();
  });

  it.each([
    ['getOpenRouter', () => api.getOpenRouter()],
    ['getCloudClaudeAccount', () => api.getCloudClaudeAccount()],
    ['remoteContacts', () => api.remoteContacts('ada')],
    ['getQuillmoorUpdate', () => api.getQuillmoorUpdate()],
  ])('%s bypasses the HTTP cache', async (_name, run) => {
    await run();
    expect(recorded[0].cache).toBe('no-store');
  });
});

describe('answers', () => {
  it('a failed answer throws ApiError with the service detail', async () => {
    answer = () => Response.json({ detail: 'start the agent first' }, { status: 409 });
    const error = await api.archiveChat('ada', 'c1', true).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 409, detail: 'start the agent first' });
  });

  it.each([
    ['getLatestTurn 204', () => api.getLatestTurn('ada'), () => new Response(null, { status: 204 }), null],
    ['getLatestTurn 404', () => api.getLatestTurn('ada'), () => new Response('no', { status: 404 }), null],
    ['getUsage 404', () => api.getUsage('ada'), () => new Response('no', { status: 404 }), null],
    ['getRanModels 404', () => api.getRanModels('ada'), () => new Response('no', { status: 404 }), []],
    [
      'getRanModels names',
      () => api.getRanModels('ada'),
      () => Response.json({ models: [{ model: 'a' }, { model: 7 }, 'x', { model: 'b' }] }),
      ['a', 'b'],
    ],
    [
      'listTurnedAway entries',
      () => api.listTurnedAway('ada'),
      () => Response.json({ entries: [{ key: 'k', name: 'Sam' }] }),
      [{ key: 'k', name: 'Sam' }],
    ],
    ['listBrowserSessions not a list', () => api.listBrowserSessions('ada'), () => Response.json({ sessions: 'none' }), []],
    [
      'listSkills normalised',
      () => api.listSkills('ada'),
      () => Response.json({ bundles: [{ name: 'pdf', skills: [{ name: 'fill' }, 'x'] }, 'junk', { skills: [] }], workspace: [{ status: 'active' }], learning_mode: 'sometimes' }),
      { bundles: [{ name: 'pdf', skills: [{ name: 'fill' }] }], workspace: [], archived: [], learning_mode: 'ask' },
    ],
    ['listSkills keeps off', () => api.listSkills('ada'), () => Response.json({ learning_mode: 'off' }), { bundles: [], workspace: [], archived: [], learning_mode: 'off' }],
    ['getQuillmoorUpdate failure', () => api.getQuillmoorUpdate(), () => new Response('x', { status: 500 }), null],
    ['listAgents drops rows without slug', () => api.listAgents(), () => Response.json([{ slug: 'a', status: 'running' }, { status: 'x' }]), [{ slug: 'a', status: 'running' }]],
    ['putAgentConfig empty answer', () => api.putAgentConfig('ada', {}), () => new Response(null, { status: 204 }), {}],
  ])('%s', async (_name, run, respond, expected) => {
    answer = respond;
    expect(await run()).toEqual(expected);
  });

  it.each([
    ['getLatestTurn 500', () => api.getLatestTurn('ada'), () => new Response('boom', { status: 500 }), ApiError],
    ['getRanModels 403', () => api.getRanModels('ada'), () => new Response('no', { status: 403 }), ApiError],
    ['listAgents not a list', () => api.listAgents(), () => Response.json({ agents: [] }), UnexpectedAnswerError],
    ['getAgentConfig not an object', () => api.getAgentConfig('ada'), () => Response.json(['x']), UnexpectedAnswerError],
  ])('%s throws', async (_name, run, respond, kind) => {
    answer = respond;
    await expect(run()).rejects.toBeInstanceOf(kind);
  });

  it.each([
    ['claudeLogout', () => api.claudeLogout(), { ok: false, error: 'Network error — is tolved running?' }],
    ['claudeInstall', () => api.claudeInstall(), { ok: false, installed: false, error: 'Network error — is tolved running?' }],
    [
      'getClaudeUpdateCheck',
      () => api.getClaudeUpdateCheck(),
      { installed: null, latest: null, updateAvailable: false, error: 'Network error — is tolved running?' },
    ],
    [
      'claudeUpdate',
      () => api.claudeUpdate(),
      { ok: false, updated: false, from: null, to: null, error: 'Network error — is tolved running?' },
    ],
  ])('%s falls back when the service is unreachable, and returns any JSON answer as it is', async (_name, run, fallback) => {
    answer = () => {
      throw new TypeError('Failed to fetch');
    };
    expect(await run()).toEqual(fallback);
    answer = () => Response.json({ ok: false, error: 'npm missing' }, { status: 500 });
    expect(await run()).toEqual({ ok: false, error: 'npm missing' });
  });

  it('claudeLogin runs the sign-in against this build’s service with its token', async () => {
    answer = () => Response.json({ ok: true, auth: { loggedIn: true, emailAddress: 'you@example.org' } });
    expect(await api.claudeLogin()).toEqual({ ok: true, auth: { loggedIn: true, emailAddress: 'you@example.org' } });
    expect(recorded).toEqual([expect.objectContaining({ method: 'POST', path: '/claude/login', authorization: 'Bearer tok-1' })]);
  });
});
